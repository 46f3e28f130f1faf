/*
 * Stores owned, NUL-terminated text with its length and fills one such text from a publication
 * file. Growth and copying follow one path: the new length is settled, a fresh buffer is filled,
 * and Install puts it in place of the old one. Buffer and length change together in Install, Free
 * and the moves, so a string without a buffer has length 0.
 */
#include "foundation/zp_string.h"

#include <cstring>
#include <limits>
#include <utility>

#include "foundation/exceptions.h"
#include "kstfile/kst_file.h"

namespace {

// Lengths are 32-bit; a text that cannot be held is an allocation failure.
std::int32_t CheckedLength(std::size_t length) {
  // The limit leaves room for the NUL: the longest accepted text is 2147483646 bytes, so length +
  // 1 still fits a signed 32-bit count.
  if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - 1) {
    KSTNewFailHandler(length + 1);
  }
  return static_cast<std::int32_t>(length);
}

std::unique_ptr<char[]> Copy(const char* s, std::int32_t n) {
  // The buffer starts uninitialised, so the terminator must be written by hand below.
  auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(n) + 1);
  if (n > 0) std::memcpy(buffer.get(), s, static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return buffer;
}

}  // namespace

// Moving the pointer nulls the source, but an integer keeps its value, so the length is zeroed
// explicitly.
ZpString::ZpString(ZpString&& other) noexcept
    : text_(std::move(other.text_)), length_(std::exchange(other.length_, 0)) {}

ZpString& ZpString::operator=(ZpString&& other) noexcept {
  if (this != &other) {
    text_ = std::move(other.text_);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

// Takes ownership of text and releases the old buffer, so callers must have finished reading from
// the old one.
void ZpString::Install(std::unique_ptr<char[]> text, std::int32_t length) {
  text_ = std::move(text);
  length_ = text_ ? length : 0;
}

// Each assignment builds its copy before the old text goes, so a source that
// lies inside this string stays readable and a failure changes nothing.
void ZpString::Assign(const char* s) {
  if (!s) {
    Free();
    return;
  }
  const std::int32_t n = CheckedLength(std::strlen(s));
  Install(Copy(s, n), n);
}

void ZpString::Assign(const ZpString& other) {
  if (this == &other) return;
  if (other.length_ == 0) {
    Free();
    return;
  }
  // Copies by stored length, not strlen, so NULs inside a text read from a file survive.
  Install(Copy(other.text_.get(), other.length_), other.length_);
}

void ZpString::Assign(const char* s, std::int32_t n) {
  if (n <= 0 || !s) {
    Free();
    return;
  }
  auto buffer = Copy(s, n);
  // Measured on the copy because s need not be terminated: the five bytes "ab", NUL, "cd" give
  // length 2.
  const auto length = static_cast<std::int32_t>(std::strlen(buffer.get()));
  Install(std::move(buffer), length);
}

void ZpString::Append(const char* s) {
  if (!s || !*s) return;
  const std::size_t added = std::strlen(s);
  // Summed as size_t so the check sees the true total, not an overflowed 32-bit one.
  const std::int32_t total = CheckedLength(static_cast<std::size_t>(length_) + added);
  auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(total) + 1);
  if (length_ > 0) std::memcpy(buffer.get(), text_.get(), static_cast<std::size_t>(length_));
  std::memcpy(buffer.get() + length_, s, added);
  buffer[total] = '\0';
  Install(std::move(buffer), total);
}

void ZpString::Append(const ZpString& other) {
  if (other.length_ == 0) return;
  const std::int32_t total =
      CheckedLength(static_cast<std::size_t>(length_) + static_cast<std::size_t>(other.length_));
  auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(total) + 1);
  // other may be this string: both copies come from the old buffer.
  if (length_ > 0) std::memcpy(buffer.get(), text_.get(), static_cast<std::size_t>(length_));
  std::memcpy(buffer.get() + length_, other.text_.get(), static_cast<std::size_t>(other.length_));
  buffer[total] = '\0';
  Install(std::move(buffer), total);
}

bool ZpString::Equals(const ZpString& other) const {
  if (length_ != other.length_) return false;
  if (length_ == 0) return true;
  return std::memcmp(text_.get(), other.text_.get(), static_cast<std::size_t>(length_)) == 0;
}

bool ZpString::Equals(const char* s) const {
  // A nonzero length whose first byte is NUL also counts as empty here, since strcmp semantics
  // stop there.
  if (!s || !*s) return length_ == 0 || !text_ || text_[0] == '\0';
  if (!text_) return false;
  return std::strcmp(text_.get(), s) == 0;
}

void ZpString::Free() {
  text_.reset();
  length_ = 0;
}

void KSTString::Read(KSTFile& file) {
  value_.Free();
  std::uint32_t length = 0;
  try {
    length = file.ReadU32();
  } catch (const KSTFileNonFatalException&) {
    length = 0;
  }
  if (length == 0) return;
  // Compared in 64 bits so that 0xFFFFFFFF stays 4294967295 and does not turn into -1.
  if (static_cast<std::int64_t>(length) > file.GetDataLeft()) {
    // Consume the rest of the item, as a short read would, so the fields
    // after this one read as missing too.
    file.SeekData(0, 2);
    throw KSTFileIncompleteReadException();
  }
  auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(length) + 1);
  buffer[length] = '\0';
  file.ReadExact(buffer.get(), length);
  // Installed only after the read succeeds; if ReadExact throws, the local buffer is released and
  // value_ stays empty.
  value_.Install(std::move(buffer), static_cast<std::int32_t>(length));
}
