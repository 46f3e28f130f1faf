/*
 * Implements the file interface over a byte vector, with nested opens, one shared position and
 * read failures on demand. Only the first Open sets the mode and returns the position to 0; later
 * ones just raise the count, and reads and seeks are refused once it falls back to 0.
 */
#include "tests/support/memory_file.h"

#include <algorithm>
#include <cstring>

namespace kst_test {

bool MemoryFile::Open(unsigned mode) {
  if (openCount_ > 0) {
    ++openCount_;
    return true;
  }
  size_ = static_cast<std::int64_t>(bytes_.size());
  time_ = mtime_;
  mode_ = mode;
  openCount_ = 1;
  position_ = 0;
  return true;
}

void MemoryFile::Close() {
  if (openCount_ > 0) --openCount_;
}

bool MemoryFile::Read(void* buffer, std::uint32_t n, std::uint32_t* got) {
  ++readCalls_;
  *got = 0;
  if (openCount_ == 0) return false;
  // With failFrom_ 100 and position 96, reading 4 bytes works, but asking for 5 fails and delivers
  // none.
  if (failFrom_ >= 0 && position_ + n > failFrom_) return false;
  const auto size = static_cast<std::int64_t>(bytes_.size());
  if (position_ >= size) return true;
  const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(n, size - position_));
  std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
  *got = count;
  return true;
}

bool MemoryFile::Write(const void*, std::uint32_t, std::uint32_t* done) {
  *done = 0;
  return false;
}

bool MemoryFile::Seek(std::int64_t offset, int origin) {
  if (openCount_ == 0) return false;
  std::int64_t base = 0;
  if (origin == 1) base = position_;
  else if (origin == 2) base = static_cast<std::int64_t>(bytes_.size());
  else if (origin != 0) return false;
  // Only a target before the start is refused. A position past the end is accepted, and Read there
  // succeeds with 0 bytes.
  if (offset < -base) return false;
  position_ = base + offset;
  return true;
}

bool MemoryFile::GetSizeAndTime(std::int64_t* size, std::int64_t* time) {
  if (size) *size = static_cast<std::int64_t>(bytes_.size());
  if (time) *time = mtime_;
  return true;
}

std::unique_ptr<KSTCompiledFile> OpenCompiled(std::vector<std::uint8_t> bytes) {
  auto file = std::make_unique<KSTCompiledFile>(std::make_unique<MemoryFile>(std::move(bytes)));
  file->Open(false, false);
  return file;
}

}  // namespace kst_test
