#pragma once
// ZpFileStream: a read position over a ZpFile (not owned). Every read seeks
// the file first, so many streams over one open file keep their own
// positions.
//
// ZpMemoryFileStream: a stream over a window of another stream that reads
// through a cache of up to 512 KB. The stream made over a window is its
// owner; its clones (the nested folders and data items below it) read
// through the owner's cache, so one buffer serves a whole object tree. The
// owner must outlive its clones.

#include <cstdint>
#include <memory>

#include "kstfile/zp_file.h"

class ZpFileStream {
 public:
  // Takes the file's size once: the player only reads, and asking the
  // file may cost a system call each time.
  explicit ZpFileStream(ZpFile& file);
  ZpFileStream(const ZpFileStream& other) = default;  // same file, same position
  ZpFileStream& operator=(const ZpFileStream&) = delete;
  virtual ~ZpFileStream() = default;

  virtual bool Read(void* buffer, std::uint32_t n, std::uint32_t* got);
  virtual bool Write(const void* buffer, std::uint32_t n, std::uint32_t* done);
  // origin 0 sets the position, 1 adds to it; a position before 0, or any
  // other origin, is refused. Nothing else is checked.
  virtual bool Seek(std::int64_t offset, int origin);
  // A new stream over the same file at the same position; null on failure.
  virtual std::unique_ptr<ZpFileStream> Clone();

  std::int64_t GetPosition() const { return position_; }
  ZpFile& GetFile() const { return *file_; }
  std::int64_t GetFileSize() const { return fileSize_; }

  // Where position p of this stream lies in the file.
  virtual std::int64_t FileOffsetOf(std::int64_t p) const { return p; }
  // What the file still holds from position p on; -1 when its size is
  // unknown.
  std::int64_t FileBytesFrom(std::int64_t p) const;

 protected:
  ZpFileStream(ZpFile& file, std::int64_t fileSize) : file_(&file), fileSize_(fileSize) {}

  std::int64_t position_ = 0;
  ZpFile* file_;
  std::int64_t fileSize_ = -1;  // as taken at construction; -1 unknown
};

class ZpMemoryFileStream : public ZpFileStream {
 public:
  static constexpr std::int64_t kCacheSize = 0x80000;
  static constexpr std::int64_t kLookBehind = 0x4000;

  // The owner of a window of `windowLength` bytes starting at the stream's
  // current position. Reads through a clone of `stream`.
  ZpMemoryFileStream(ZpFileStream& stream, std::int64_t windowLength);
  ~ZpMemoryFileStream() override;

  // Answers true with fewer bytes than asked at the end of the window (and
  // where the file ends before it).
  bool Read(void* buffer, std::uint32_t n, std::uint32_t* got) override;
  // Not for writing.
  bool Write(const void* buffer, std::uint32_t n, std::uint32_t* done) override;
  // A clone reading through this stream, from this stream's position.
  std::unique_ptr<ZpFileStream> Clone() override;
  std::int64_t FileOffsetOf(std::int64_t p) const override;

  bool IsOwner() const { return owner_ == nullptr; }
  std::int64_t GetWindowLength() const;

 private:
  struct CloneTag {};
  ZpMemoryFileStream(CloneTag, ZpMemoryFileStream& owner, std::int64_t base);

  // Owner only: window position p.
  void ReadAt(std::int64_t p, void* buffer, std::uint32_t n, std::uint32_t* got);
  bool Fill(std::int64_t p);

  std::int64_t windowLength_ = 0;
  ZpMemoryFileStream* owner_ = nullptr;  // null for the owner itself
  std::unique_ptr<ZpFileStream> source_;  // owner only
  std::int64_t cacheStart_ = 0;
  std::int64_t cacheCount_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::int64_t bufferSize_ = 0;
  // Owner: the source's position where the window starts. Clone: where it
  // starts within the owner's window.
  std::int64_t base_ = 0;
};
