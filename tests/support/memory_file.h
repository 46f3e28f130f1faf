// A ZpFile over bytes held in memory, for tests, fuzz targets and
// benchmarks that open publications without touching the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kstfile/compiled_file.h"
#include "kstfile/zp_file.h"

namespace kst_test {

class MemoryFile : public ZpFile {
 public:
  explicit MemoryFile(std::vector<std::uint8_t> bytes, const char* path = "memory.kst", std::int64_t time = 0)
      : ZpFile(path), bytes_(std::move(bytes)), mtime_(time) {}
  explicit MemoryFile(std::span<const std::uint8_t> bytes, const char* path = "memory.kst")
      : MemoryFile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), path) {}

  bool Open(unsigned mode) override;
  void Close() override;
  bool Read(void* buffer, std::uint32_t n, std::uint32_t* got) override;
  bool Write(const void* buffer, std::uint32_t n, std::uint32_t* done) override;
  bool Seek(std::int64_t offset, int origin) override;
  bool GetSizeAndTime(std::int64_t* size, std::int64_t* time) override;
  bool Exists() override { return true; }
  std::int64_t Tell() override { return openCount_ ? position_ : -1; }

  // Every Read call, for tests of how many reach the file.
  int ReadCalls() const { return readCalls_; }
  // Makes reads at or beyond this offset fail.
  void FailReadsFrom(std::int64_t offset) { failFrom_ = offset; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::int64_t mtime_;
  std::int64_t position_ = 0;
  int readCalls_ = 0;
  std::int64_t failFrom_ = -1;
};

// A compiled file over bytes, opened for reading.
std::unique_ptr<KSTCompiledFile> OpenCompiled(std::vector<std::uint8_t> bytes);

}  // namespace kst_test
