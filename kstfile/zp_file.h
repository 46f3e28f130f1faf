#pragma once
// ZpFile: an abstract file named by a path, with counted opening and a
// cached size and modification time. Operations answer false on failure and
// raise nothing; the layers above turn failures into file exceptions.
// ZpWin32File: the file on the platform's file handles.

#include <cstdint>

#include "foundation/zp_string.h"
#include "platform/system/file.h"

class ZpFile {
 public:
  // Mode bits of Open.
  static constexpr unsigned kRead = 1;
  static constexpr unsigned kWrite = 2;
  static constexpr unsigned kCreate = 4;  // replace or make the file; else it must exist
  static constexpr unsigned kDenyRead = 8;
  static constexpr unsigned kDenyWrite = 0x10;

  explicit ZpFile(const char* path) : path_(path) {}
  ZpFile(const ZpFile&) = delete;
  ZpFile& operator=(const ZpFile&) = delete;
  virtual ~ZpFile() = default;

  virtual bool Open(unsigned mode) = 0;
  virtual void Close() = 0;
  virtual bool Read(void* buffer, std::uint32_t n, std::uint32_t* got) = 0;
  virtual bool Write(const void* buffer, std::uint32_t n, std::uint32_t* done) = 0;
  // origin 0 from the start, 1 from the current position, 2 from the end.
  virtual bool Seek(std::int64_t offset, int origin) = 0;
  virtual bool GetSizeAndTime(std::int64_t* size, std::int64_t* time) = 0;
  virtual bool Exists() = 0;
  // The position, or -1.
  virtual std::int64_t Tell() = 0;
  // Same path text (case-sensitive) and the same size and time.
  virtual bool IsSameFile(ZpFile& other);

  const ZpString& GetPath() const { return path_; }
  unsigned GetMode() const { return mode_; }
  std::int32_t GetOpenCount() const { return openCount_; }

 protected:
  ZpString path_;
  unsigned mode_ = 0;
  std::int32_t openCount_ = 0;
  std::int64_t size_ = -1;  // -1 while unknown
  std::int64_t time_ = -1;  // seconds since 1970; -1 while unknown
};

class ZpWin32File : public ZpFile {
 public:
  // Asked when a write falls short (kind 0, error 0) or fails (kind 1, the
  // platform's last error); answering true retries. The player installs none.
  class RetryHandler {
   public:
    virtual ~RetryHandler() = default;
    virtual bool Retry(int kind, std::uint32_t error) = 0;
  };

  explicit ZpWin32File(const char* path) : ZpFile(path) {}
  ~ZpWin32File() override;

  // When already open only counts the open (the new mode is ignored).
  bool Open(unsigned mode) override;
  // Counts down; the handle closes when the count reaches 0.
  void Close() override;
  bool Read(void* buffer, std::uint32_t n, std::uint32_t* got) override;
  bool Write(const void* buffer, std::uint32_t n, std::uint32_t* done) override;
  bool Seek(std::int64_t offset, int origin) override;
  // Values taken once are kept.
  bool GetSizeAndTime(std::int64_t* size, std::int64_t* time) override;
  bool Exists() override;
  std::int64_t Tell() override;

  void SetRetryHandler(RetryHandler* handler) { retry_ = handler; }

 private:
  plat::File file_;
  RetryHandler* retry_ = nullptr;
};
