#include "kstfile/zp_file_stream.h"

#include <algorithm>
#include <cstring>

#include "foundation/exceptions.h"

bool ZpFileStream::Read(void* buffer, std::uint32_t n, std::uint32_t* got) {
  *got = 0;
  if (!file_->Seek(position_, 0)) return false;
  if (!file_->Read(buffer, n, got)) return false;
  position_ += *got;
  return true;
}

bool ZpFileStream::Write(const void* buffer, std::uint32_t n, std::uint32_t* done) {
  *done = 0;
  if (!file_->Seek(position_, 0)) return false;
  if (!file_->Write(buffer, n, done)) return false;
  position_ += *done;
  return true;
}

bool ZpFileStream::Seek(std::int64_t offset, int origin) {
  std::int64_t target;
  if (origin == 0) {
    target = offset;
  } else if (origin == 1) {
    if (__builtin_add_overflow(position_, offset, &target)) return false;
  } else {
    return false;
  }
  if (target < 0) return false;
  position_ = target;
  return true;
}

std::unique_ptr<ZpFileStream> ZpFileStream::Clone() { return std::make_unique<ZpFileStream>(*this); }

ZpFileStream::ZpFileStream(ZpFile& file) : file_(&file) {
  std::int64_t time = -1;
  if (!file.GetSizeAndTime(&fileSize_, &time)) fileSize_ = -1;
}

std::int64_t ZpFileStream::FileBytesFrom(std::int64_t p) const {
  if (fileSize_ < 0) return -1;
  return std::max<std::int64_t>(0, fileSize_ - FileOffsetOf(p));
}

ZpMemoryFileStream::ZpMemoryFileStream(ZpFileStream& stream, std::int64_t windowLength)
    : ZpFileStream(stream.GetFile(), stream.GetFileSize()),
      windowLength_(std::max<std::int64_t>(0, windowLength)),
      source_(stream.Clone()),
      base_(stream.GetPosition()) {
  if (!source_) throw KSTFileErrorException();
}

ZpMemoryFileStream::ZpMemoryFileStream(CloneTag, ZpMemoryFileStream& owner, std::int64_t base)
    : ZpFileStream(owner.GetFile(), owner.GetFileSize()), owner_(&owner), base_(base) {}

ZpMemoryFileStream::~ZpMemoryFileStream() = default;

std::int64_t ZpMemoryFileStream::GetWindowLength() const {
  return owner_ ? owner_->windowLength_ : windowLength_;
}

bool ZpMemoryFileStream::Read(void* buffer, std::uint32_t n, std::uint32_t* got) {
  *got = 0;
  if (owner_) {
    owner_->ReadAt(base_ + position_, buffer, n, got);
  } else {
    ReadAt(position_, buffer, n, got);
  }
  position_ += *got;
  return true;
}

bool ZpMemoryFileStream::Write(const void*, std::uint32_t, std::uint32_t* done) {
  *done = 0;
  return false;
}

std::unique_ptr<ZpFileStream> ZpMemoryFileStream::Clone() {
  ZpMemoryFileStream& owner = owner_ ? *owner_ : *this;
  const std::int64_t base = (owner_ ? base_ : 0) + position_;
  return std::unique_ptr<ZpFileStream>(new ZpMemoryFileStream(CloneTag{}, owner, base));
}

std::int64_t ZpMemoryFileStream::FileOffsetOf(std::int64_t p) const {
  if (owner_) return owner_->FileOffsetOf(base_ + p);
  return source_ ? source_->FileOffsetOf(base_ + p) : base_ + p;
}

void ZpMemoryFileStream::ReadAt(std::int64_t p, void* buffer, std::uint32_t n, std::uint32_t* got) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t total = 0;
  while (total < n) {
    if (p >= cacheStart_ && p < cacheStart_ + cacheCount_) {
      const auto take = static_cast<std::uint32_t>(std::min<std::int64_t>(n - total, cacheStart_ + cacheCount_ - p));
      std::memcpy(out + total, buffer_.get() + (p - cacheStart_), take);
      total += take;
      p += take;
      continue;
    }
    if (!Fill(p)) break;
  }
  *got = total;
}

bool ZpMemoryFileStream::Fill(std::int64_t p) {
  // Never past the window's end: a position at or beyond it reads nothing.
  if (!source_ || p < 0 || p >= windowLength_) return false;
  if (!buffer_) {
    // No bigger than what the file can still deliver into the window, so a
    // window length that the file cannot back allocates nothing for it.
    std::int64_t size = std::min(kCacheSize, windowLength_);
    const std::int64_t available = source_->FileBytesFrom(base_);
    if (available >= 0) size = std::min(size, available);
    if (size <= 0) return false;
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
    bufferSize_ = size;
  }
  // Moving forward, keep a little of what lies just before p: the streams
  // of one folder (its search, its key listing, its data) read a few
  // kilobytes apart, and would otherwise refill back and forth at every
  // boundary.
  std::int64_t start = p;
  if (p > cacheStart_ && cacheCount_ > 0) start = std::max(p - std::min(kLookBehind, bufferSize_ / 8), cacheStart_);
  const auto count = static_cast<std::uint32_t>(std::min(bufferSize_, windowLength_ - start));
  cacheStart_ = start;
  cacheCount_ = 0;
  if (!source_->Seek(base_ + start, 0)) return false;
  std::uint32_t read = 0;
  if (!source_->Read(buffer_.get(), count, &read)) return false;
  cacheCount_ = read;
  // A file that ends before p brings nothing for it.
  return p < cacheStart_ + cacheCount_;
}
