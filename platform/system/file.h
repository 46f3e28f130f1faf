#pragma once
// Files named by stored paths (drive letters, backslashes, any case; see
// path.h). Access, share and creation values are the ones the engine passes.
// Share modes are accepted and not enforced: Linux has no mandatory sharing.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace plat {

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;

inline constexpr DWORD FILE_SHARE_READ = 1;
inline constexpr DWORD FILE_SHARE_WRITE = 2;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr int FILE_BEGIN = 0;
inline constexpr int FILE_CURRENT = 1;
inline constexpr int FILE_END = 2;

// Error numbers left by the calls of this layer, read with GetLastError().
// Kept per thread.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_NOT_LOCKED = 158;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

DWORD GetLastError();
void SetLastError(DWORD error);

// An open file. Move-only; closes itself.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Closes any file already open first. False with GetLastError() set. A
  // folder cannot be opened. OPEN_ALWAYS and CREATE_ALWAYS on an existing
  // file succeed with GetLastError() == ERROR_ALREADY_EXISTS.
  bool Open(const char* storedPath, DWORD access, DWORD share, DWORD creation);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // A short read is not a failure; *got is 0 at the end of the file.
  bool Read(void* buf, DWORD n, DWORD* got);
  bool Write(const void* buf, DWORD n, DWORD* done);
  // origin 0 start, 1 current, 2 end. A position before 0 is refused.
  bool Seek(std::int64_t offset, int origin, std::int64_t* newPos = nullptr);
  std::int64_t Tell() const;  // -1 when closed
  std::int64_t Size() const;  // -1 when closed
  bool Flush();
  // Cuts or extends the file at the current position.
  bool SetEndOfFile();

  // Text mode, for the engine's text files: each byte 10 written goes out as
  // 13 10; reading turns 13 10 back into 10, and a byte 26 ends the file.
  bool ReadText(void* buf, DWORD n, DWORD* got);
  bool WriteText(const void* buf, DWORD n, DWORD* done);

  // The host path it was opened by (for messages and tests).
  const std::string& HostPath() const { return hostPath_; }

 private:
  int fd_ = -1;
  bool textEof_ = false;  // a byte 26 was met; cleared by Seek
  std::string hostPath_;
};

struct FileStatus {
  std::int64_t size = 0;
  std::int64_t mtime = 0;  // seconds since 1970
  bool isDirectory = false;
};
bool GetFileStatus(const char* storedPath, FileStatus* out);

inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
DWORD GetFileAttributesA(const char* storedPath);

BOOL DeleteFileA(const char* storedPath);
// ERROR_ALREADY_EXISTS when the folder is there already.
BOOL CreateDirectoryA(const char* storedPath);
BOOL RemoveDirectoryA(const char* storedPath);

// Text-mode translation on whole buffers, for callers that read or write a
// file in one piece. FromText stops at a byte 26.
std::string ToTextMode(std::string_view bytes);
std::string FromTextMode(std::string_view bytes);

}  // namespace plat
