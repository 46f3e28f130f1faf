/*
 * Carries file and folder calls on stored paths over to POSIX calls and turns their errno values
 * into desktop error codes. A path first goes through Resolve; a failure is then recorded in a
 * per-thread last error and reported as false, while success leaves that error alone, except in
 * Open, which sets it either way. A File owns one descriptor, with -1 meaning closed, and keeps
 * its host path for later error mapping. Binary and text calls share the descriptor's position,
 * and text reading adds an end mark that stays set until a seek, close or new open.
 */
#include "platform/system/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/system/path.h"

namespace plat {
namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

// A path with no slash, or with its only slash at the front, has the current folder or the root as
// parent, which is taken to exist. For "/a/b/c" the folder tested is "/a/b".
bool ParentExists(const std::string& host) {
  std::size_t cut = host.find_last_of('/');
  if (cut == std::string::npos || cut == 0) return true;
  struct stat st {};
  return ::stat(host.substr(0, cut).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DWORD ErrorFromErrno(int e, const std::string& host) {
  switch (e) {
    // ENOENT does not say which part of the path is absent, so the parent is looked up to tell a
    // missing file from a missing folder.
    case ENOENT: return ParentExists(host) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return ERROR_GEN_FAILURE;
  }
}

// Returning false lets callers record the error and leave in one statement; in the BOOL functions
// the same value converts to FALSE.
bool Fail(DWORD error) {
  t_lastError = error;
  return false;
}

// The host path for a stored one, or empty with the error set.
std::string Resolve(const char* stored) {
  if (!stored || !*stored) {
    t_lastError = ERROR_PATH_NOT_FOUND;
    return std::string();
  }
  std::string host = HostPathFromStored(stored);
  if (host.empty()) t_lastError = ERROR_PATH_NOT_FOUND;
  return host;
}

// Repeats short reads until n bytes have come or the file ends. End of file is success with a
// smaller count, and after an error the count still tells what arrived before it.
bool ReadAll(int fd, unsigned char* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  while (*got < n) {
    ssize_t r = ::read(fd, buf + *got, n - *got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    *got += static_cast<std::size_t>(r);
  }
  return true;
}

bool WriteAll(int fd, const unsigned char* buf, std::size_t n, std::size_t* done) {
  *done = 0;
  while (*done < n) {
    ssize_t w = ::write(fd, buf + *done, n - *done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes nothing would keep the loop going forever, so it is reported as a full
    // disk.
    if (w == 0) {
      errno = ENOSPC;
      return false;
    }
    *done += static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

File::~File() { Close(); }

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      textEof_(std::exchange(other.textEof_, false)),
      hostPath_(std::move(other.hostPath_)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the file and then keep nothing.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    textEof_ = std::exchange(other.textEof_, false);
    hostPath_ = std::move(other.hostPath_);
  }
  return *this;
}

bool File::Open(const char* storedPath, DWORD access, DWORD /*share*/, DWORD creation) {
  // The old file is closed before anything is checked, so a failed Open leaves the object closed.
  Close();
  std::string host = Resolve(storedPath);
  if (host.empty()) return false;
  bool read = access & GENERIC_READ;
  bool write = access & GENERIC_WRITE;
  int flags = O_CLOEXEC;
  bool truncates = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
  if (creation == TRUNCATE_EXISTING && !write) return Fail(ERROR_INVALID_PARAMETER);
  // Cutting a file needs a writable descriptor even when the caller only
  // asked to read it.
  if (write || truncates) {
    // CREATE_ALWAYS with only GENERIC_READ therefore opens O_RDWR, and plain write access opens
    // O_WRONLY.
    flags |= read || truncates ? O_RDWR : O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  switch (creation) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  struct stat before {};
  // This look before the open serves two ends: a folder is refused early, since a read-only open
  // of one would succeed, and the answer is needed later because O_CREAT does not tell whether the
  // file was already there.
  bool existed = ::stat(host.c_str(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  int fd;
  do {
    fd = ::open(host.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(ErrorFromErrno(errno, host));
  struct stat after {};
  // The path may have come to name something else since the first look, so the opened descriptor
  // itself is checked again.
  if (::fstat(fd, &after) != 0 || S_ISDIR(after.st_mode)) {
    ::close(fd);
    return Fail(ERROR_ACCESS_DENIED);
  }
  fd_ = fd;
  textEof_ = false;
  hostPath_ = std::move(host);
  // A successful open may still leave ERROR_ALREADY_EXISTS; callers learn from it that the file
  // was not new, and must judge success by the return value.
  t_lastError = (existed && (creation == OPEN_ALWAYS || creation == CREATE_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                   : ERROR_SUCCESS;
  return true;
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  textEof_ = false;
  hostPath_.clear();
}

bool File::Read(void* buf, DWORD n, DWORD* got) {
  if (got) *got = 0;
  if (fd_ < 0) return Fail(ERROR_INVALID_HANDLE);
  if (n && !buf) return Fail(ERROR_INVALID_PARAMETER);
  std::size_t count = 0;
  bool ok = ReadAll(fd_, static_cast<unsigned char*>(buf), n, &count);
  // The count is handed over before the error test, so a failed read still reports the bytes
  // already placed in the buffer.
  if (got) *got = static_cast<DWORD>(count);
  if (!ok) return Fail(ErrorFromErrno(errno, hostPath_));
  return true;
}

bool File::Write(const void* buf, DWORD n, DWORD* done) {
  if (done) *done = 0;
  if (fd_ < 0) return Fail(ERROR_INVALID_HANDLE);
  if (n && !buf) return Fail(ERROR_INVALID_PARAMETER);
  std::size_t count = 0;
  bool ok = WriteAll(fd_, static_cast<const unsigned char*>(buf), n, &count);
  if (done) *done = static_cast<DWORD>(count);
  if (!ok) return Fail(ErrorFromErrno(errno, hostPath_));
  return true;
}

bool File::Seek(std::int64_t offset, int origin, std::int64_t* newPos) {
  if (fd_ < 0) return Fail(ERROR_INVALID_HANDLE);
  int whence;
  switch (origin) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
  // With the origin already checked, EINVAL is taken to mean a target before the start of the
  // file.
  if (pos < 0) return Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno, hostPath_));
  // A byte 26 met earlier must not block text reads from the new position.
  textEof_ = false;
  if (newPos) *newPos = pos;
  return true;
}

std::int64_t File::Tell() const {
  if (fd_ < 0) return -1;
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  return pos < 0 ? -1 : static_cast<std::int64_t>(pos);
}

std::int64_t File::Size() const {
  if (fd_ < 0) return -1;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool File::Flush() {
  if (fd_ < 0) return Fail(ERROR_INVALID_HANDLE);
  // EINVAL and EROFS mean the descriptor does not support syncing, and that counts as flushed.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return Fail(ErrorFromErrno(errno, hostPath_));
  return true;
}

// The current position becomes the length: a shorter file is extended with zero bytes, a longer
// one is cut. The position itself does not move.
bool File::SetEndOfFile() {
  std::int64_t pos = Tell();
  if (pos < 0) return Fail(ERROR_INVALID_HANDLE);
  if (::ftruncate(fd_, static_cast<off_t>(pos)) != 0) return Fail(ErrorFromErrno(errno, hostPath_));
  return true;
}

// Reads until n translated bytes are ready, turning CR LF into LF. The outer loop is needed
// because pairs shrink: with n = 4 and "a CR LF b CR LF", the first four raw bytes give three, and
// the next round reads one more.
bool File::ReadText(void* buf, DWORD n, DWORD* got) {
  if (got) *got = 0;
  if (fd_ < 0) return Fail(ERROR_INVALID_HANDLE);
  if (n && !buf) return Fail(ERROR_INVALID_PARAMETER);
  auto* out = static_cast<unsigned char*>(buf);
  std::size_t filled = 0;
  std::vector<unsigned char> raw;
  while (filled < n && !textEof_) {
    // Each raw byte gives at most one byte out, so this never overfills.
    raw.resize(n - filled);
    std::size_t count = 0;
    if (!ReadAll(fd_, raw.data(), raw.size(), &count)) return Fail(ErrorFromErrno(errno, hostPath_));
    // Nothing more to read is not an error; the bytes gathered so far are returned.
    if (count == 0) break;
    std::size_t used = 0;
    for (; used < count; ++used) {
      unsigned char c = raw[used];
      if (c == 26) {
        textEof_ = true;
        break;
      }
      if (c == 13) {
        unsigned char next = 0;
        bool haveNext = used + 1 < count;
        if (haveNext) {
          next = raw[used + 1];
        } else {
          // The CR is the last byte in hand, so the next one is fetched from the file to see
          // whether it completes a pair. An LF is consumed with it; another byte is given back by
          // seeking, so the next round reads it again. At end of file the CR stays as it is.
          std::size_t one = 0;
          if (!ReadAll(fd_, &next, 1, &one)) return Fail(ErrorFromErrno(errno, hostPath_));
          if (one == 1) {
            if (next != 10 && ::lseek(fd_, -1, SEEK_CUR) < 0) return Fail(ErrorFromErrno(errno, hostPath_));
            haveNext = next == 10;
            if (haveNext) {
              out[filled++] = 10;
              continue;
            }
          }
          out[filled++] = 13;
          continue;
        }
        if (next == 10) {
          // Steps over the LF as well, so the pair yields one byte.
          ++used;
          out[filled++] = 10;
          continue;
        }
      }
      out[filled++] = c;
    }
    // Leave the file position just after what was taken, so a byte 26 stays
    // where it was found.
    if (used < count && ::lseek(fd_, -static_cast<off_t>(count - used), SEEK_CUR) < 0) {
      return Fail(ErrorFromErrno(errno, hostPath_));
    }
  }
  if (got) *got = static_cast<DWORD>(filled);
  return true;
}

bool File::WriteText(const void* buf, DWORD n, DWORD* done) {
  if (done) *done = 0;
  if (fd_ < 0) return Fail(ERROR_INVALID_HANDLE);
  if (n && !buf) return Fail(ERROR_INVALID_PARAMETER);
  std::string text = ToTextMode(std::string_view(static_cast<const char*>(buf), n));
  std::size_t count = 0;
  if (!WriteAll(fd_, reinterpret_cast<const unsigned char*>(text.data()), text.size(), &count)) {
    return Fail(ErrorFromErrno(errno, hostPath_));
  }
  // The count is in the caller's bytes, not those on disk: writing "a\n" stores three bytes and
  // reports 2. After a failure it stays 0, even if part of the text was written.
  if (done) *done = n;
  return true;
}

// Puts a CR before each LF without looking at what precedes it, so text that already holds CR LF
// comes out as CR CR LF.
std::string ToTextMode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  for (char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Follows the same rules as File::ReadText: a CR is dropped only right before an LF, and byte 26
// ends the text. CR CR LF gives CR LF, so text from ToTextMode comes back unchanged if it holds no
// byte 26.
std::string FromTextMode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == 26) break;
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += c;
  }
  return out;
}

bool GetFileStatus(const char* storedPath, FileStatus* out) {
  std::string host = Resolve(storedPath);
  if (host.empty()) return false;
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno, host));
  // With a null record the call only tests that the path exists.
  if (out) {
    out->size = st.st_size;
    out->mtime = st.st_mtime;
    out->isDirectory = S_ISDIR(st.st_mode);
  }
  return true;
}

DWORD GetFileAttributesA(const char* storedPath) {
  std::string host = Resolve(storedPath);
  if (host.empty()) return INVALID_FILE_ATTRIBUTES;
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) {
    Fail(ErrorFromErrno(errno, host));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  // Read-only means that this process may not write to the path, not that a mode bit has a certain
  // value.
  if (::access(host.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL is given only when no other attribute applies.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL DeleteFileA(const char* storedPath) {
  std::string host = Resolve(storedPath);
  if (host.empty()) return FALSE;
  struct stat st {};
  // lstat looks at a link itself, so a link to a folder is not taken for a folder and the unlink
  // removes the link, not its target.
  if (::lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (::unlink(host.c_str()) != 0) return Fail(ErrorFromErrno(errno, host));
  return TRUE;
}

BOOL CreateDirectoryA(const char* storedPath) {
  std::string host = Resolve(storedPath);
  if (host.empty()) return FALSE;
  if (::mkdir(host.c_str(), 0777) != 0) {
    // The shared mapping would give ERROR_FILE_EXISTS here, so EEXIST is handled before it.
    return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno, host));
  }
  return TRUE;
}

BOOL RemoveDirectoryA(const char* storedPath) {
  std::string host = Resolve(storedPath);
  if (host.empty()) return FALSE;
  // rmdir takes only empty folders; one with entries fails, and ENOTEMPTY becomes
  // ERROR_DIR_NOT_EMPTY.
  if (::rmdir(host.c_str()) != 0) return Fail(ErrorFromErrno(errno, host));
  return TRUE;
}

}  // namespace plat
