/*
 * Serves reads from a byte array held in a shared record, where the settings and call counters
 * also live; the reader itself owns only its position. A test can therefore change the record
 * between calls and the next call obeys it.
 */
#include "tests/support/fake_resource_file.h"

#include <algorithm>
#include <cstring>

namespace kst_test {

bool FakeResourceFile::Open() {
  ++state_->opens;
  position_ = 0;
  return !state_->openFails;
}

bool FakeResourceFile::Read(void* buffer, std::uint32_t count, std::uint32_t* got) {
  ++state_->reads;
  const auto size = static_cast<std::int64_t>(state_->bytes.size());
  const std::int64_t end = std::max<std::int64_t>(0, size - state_->shortBy);
  // With 10 bytes, shortBy 3 and position 5, end is 7 and a request for 8 gets 2. Past end the
  // count clamps to 0, and the result is still true.
  const std::int64_t n = std::clamp<std::int64_t>(end - position_, 0, count);
  if (n > 0) std::memcpy(buffer, state_->bytes.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  if (got != nullptr) *got = static_cast<std::uint32_t>(n);
  return true;
}

bool FakeResourceFile::Seek(std::int64_t offset, int origin) {
  const auto size = static_cast<std::int64_t>(state_->bytes.size());
  const std::int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : size;
  if (base + offset < 0 || base + offset > size) return false;
  position_ = base + offset;
  return true;
}

void FakeResourceFile::GetSize(std::int64_t& size) {
  ++state_->sizeQuestions;
  size = state_->claimedSize >= 0 ? state_->claimedSize : static_cast<std::int64_t>(state_->bytes.size());
}

std::shared_ptr<FakeResourceState> FakeResource(std::size_t size, std::int32_t kind) {
  auto state = std::make_shared<FakeResourceState>();
  state->bytes.resize(size);
  for (std::size_t i = 0; i < size; ++i) state->bytes[i] = static_cast<std::uint8_t>(i);
  state->kind = kind;
  return state;
}

}  // namespace kst_test
