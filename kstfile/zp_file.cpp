/*
 * Wraps one platform file handle behind a count of opens, so that nested users share it and the
 * last Close releases it. Size and time are remembered from the first successful query and
 * answered from memory afterwards, which also feeds the comparison of two files.
 */
#include "kstfile/zp_file.h"

// Equal paths are not enough: both files must be found, and size and time must match as well.
bool ZpFile::IsSameFile(ZpFile& other) {
  if (!path_.Equals(other.path_)) return false;
  std::int64_t size = 0, time = 0, otherSize = 0, otherTime = 0;
  if (!GetSizeAndTime(&size, &time) || !other.GetSizeAndTime(&otherSize, &otherTime)) return false;
  return size == otherSize && time == otherTime;
}

ZpWin32File::~ZpWin32File() { file_.Close(); }

bool ZpWin32File::Open(unsigned mode) {
  // A nested open only raises the count; its mode is ignored.
  if (openCount_ > 0) {
    ++openCount_;
    return true;
  }
  if (mode & kRead) {
    plat::FileStatus status;
    if (!plat::GetFileStatus(path_.CStr(), &status)) return false;
    size_ = status.size;
    time_ = status.mtime;
  }
  plat::DWORD access = 0;
  if (mode & kRead) access |= plat::GENERIC_READ;
  if (mode & kWrite) access |= plat::GENERIC_WRITE;
  plat::DWORD share = plat::FILE_SHARE_READ | plat::FILE_SHARE_WRITE;
  // Each deny flag takes away one kind of sharing. kDenyWrite alone leaves others only reading,
  // and both flags leave nothing.
  if ((mode & kDenyRead) && (mode & kDenyWrite)) {
    share = 0;
  } else if (mode & kDenyRead) {
    share = plat::FILE_SHARE_WRITE;
  } else if (mode & kDenyWrite) {
    share = plat::FILE_SHARE_READ;
  }
  // CREATE_ALWAYS empties a file that exists; OPEN_EXISTING fails when there is none.
  const plat::DWORD creation = (mode & kCreate) ? plat::CREATE_ALWAYS : plat::OPEN_EXISTING;
  if (!file_.Open(path_.CStr(), access, share, creation)) return false;
  openCount_ = 1;
  mode_ = mode;
  return true;
}

void ZpWin32File::Close() {
  // Surplus calls are ignored, so the count cannot drop below zero.
  if (openCount_ == 0) return;
  if (--openCount_ == 0) file_.Close();
}

bool ZpWin32File::Read(void* buffer, std::uint32_t n, std::uint32_t* got) {
  plat::DWORD count = 0;
  const bool ok = file_.Read(buffer, n, &count);
  if (got) *got = count;
  return ok;
}

bool ZpWin32File::Write(const void* buffer, std::uint32_t n, std::uint32_t* done) {
  std::uint32_t total = 0;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  bool ok = true;
  while (total < n) {
    plat::DWORD written = 0;
    if (!file_.Write(bytes + total, n - total, &written)) {
      // A failed write is repeated from the same place if the retry object agrees; without one it
      // ends the loop.
      if (!retry_ || !retry_->Retry(1, plat::GetLastError())) {
        ok = false;
        break;
      }
      continue;
    }
    total += written;
    // A short write needs consent too. If 60 of 100 bytes went out, the next round starts at byte
    // 60.
    if (total < n && (!retry_ || !retry_->Retry(0, 0))) {
      ok = false;
      break;
    }
  }
  if (done) *done = total;
  return ok;
}

bool ZpWin32File::Seek(std::int64_t offset, int origin) { return file_.Seek(offset, origin); }

bool ZpWin32File::GetSizeAndTime(std::int64_t* size, std::int64_t* time) {
  plat::FileStatus status;
  // Asked each time, so a file that has vanished gives false even when its size and time are
  // known.
  if (!plat::GetFileStatus(path_.CStr(), &status)) return false;
  if (size_ == -1) size_ = status.size;
  if (time_ == -1) time_ = status.mtime;
  if (size) *size = size_;
  if (time) *time = time_;
  return true;
}

// Also fixes the remembered size and time if they were still unset.
bool ZpWin32File::Exists() { return GetSizeAndTime(nullptr, nullptr); }

std::int64_t ZpWin32File::Tell() { return file_.Tell(); }
