// An in-memory resource reader for the resource manager's tests and
// benchmarks: its bytes, kind and failures are set by the test, and what
// was asked of it is counted in a record the test keeps after the manager
// has taken the reader.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/resource_file.h"

namespace kst_test {

struct FakeResourceState {
  std::vector<std::uint8_t> bytes;
  std::int32_t kind = 2;
  bool openFails = false;
  // Reads stop short this many bytes before the end of the data.
  std::uint32_t shortBy = 0;
  // Reported instead of the bytes' size when not negative.
  std::int64_t claimedSize = -1;
  int opens = 0;
  int closes = 0;
  int reads = 0;
  int sizeQuestions = 0;
};

class FakeResourceFile : public KSTResourceFile {
 public:
  explicit FakeResourceFile(std::shared_ptr<FakeResourceState> state) : state_(std::move(state)) {}

  bool Open() override;
  void Close() override { ++state_->closes; }
  bool Read(void* buffer, std::uint32_t count, std::uint32_t* got) override;
  bool Seek(std::int64_t offset, int origin) override;
  void GetSize(std::int64_t& size) override;
  bool Exists() override { return true; }
  bool IsSameAs(KSTResourceFile& other) override { return &other == this; }
  std::int32_t GetKind() override { return state_->kind; }

 private:
  std::shared_ptr<FakeResourceState> state_;
  std::int64_t position_ = 0;
};

// A state with `size` bytes counting up from 0 (mod 256), of that kind.
std::shared_ptr<FakeResourceState> FakeResource(std::size_t size, std::int32_t kind = 2);

}  // namespace kst_test
