// Opening a publication and walking every folder and record of it, against
// reading the same bytes with plain sequential reads. The walk is one pass
// over the bytes: its rate should not fall with the file's size and should
// stay within a small factor of the plain reads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/zp_string.h"
#include "kstfile/compiled_file.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "tests/support/folder_walk.h"
#include "tests/support/object_tree.h"

namespace {

struct Publication {
  std::string stored;
  std::int64_t size = 0;
};

constexpr int kStringsPerObject = 20;

// One file per object count and kind, written once (about 2 KB per
// object): filler data, or records of twenty 90-character strings and a
// 32-bit field.
// The files made, removed when the program ends.
struct MadeFiles {
  std::map<std::pair<std::uint32_t, bool>, Publication> byKind;
  std::vector<std::filesystem::path> paths;
  ~MadeFiles() {
    std::error_code ignored;
    for (const auto& p : paths) std::filesystem::remove(p, ignored);
  }
};

const Publication& PublicationWith(std::uint32_t objects, bool records = false) {
  static MadeFiles files;
  auto& made = files.byKind;
  auto it = made.find({objects, records});
  if (it != made.end()) return it->second;
  kst_test::ObjectTreeOptions options;
  options.objects = objects;
  options.pages = objects / 100 > 0 ? objects / 100 : 1;
  if (records) {
    options.objectData = [](const kst_test::ObjectCode& code) {
      kst_test::RecordBuilder r;
      for (int i = 0; i < kStringsPerObject; ++i) r.String(std::string(90, static_cast<char>('a' + i)));
      return r.I32(code.instance);
    };
  }
  const auto host = std::filesystem::temp_directory_path() /
                    ("kst_bench_" + std::to_string(objects) + (records ? "_records" : "") + ".kst");
  kst_test::MakeObjectTree(options).writer.WriteFile(host.string());
  files.paths.push_back(host);
  Publication p{plat::StoredPathFromHost(host.string()), static_cast<std::int64_t>(std::filesystem::file_size(host))};
  return made.emplace(std::make_pair(objects, records), p).first->second;
}

void BM_WalkPublication(benchmark::State& state) {
  const Publication& pub = PublicationWith(static_cast<std::uint32_t>(state.range(0)));
  const bool cache = state.range(1) != 0;
  std::uint64_t folders = 0;
  for (auto _ : state) {
    KSTCompiledFile file(std::make_unique<ZpWin32File>(pub.stored.c_str()));
    if (!file.Open(false, false)) {
      state.SkipWithError("cannot open");
      return;
    }
    kst_test::WalkStats stats = kst_test::WalkObjectTree(file, file.GetFolderCount(), cache);
    benchmark::DoNotOptimize(stats.checksum);
    folders = stats.folders;
    file.Close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * pub.size);
  state.counters["folders"] = static_cast<double>(folders);
  state.counters["MB"] = static_cast<double>(pub.size) / 1e6;
}
BENCHMARK(BM_WalkPublication)
    ->ArgNames({"objects", "cache"})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond);

// Objects read field by field, as the readers do: strings and a number.
void BM_ReadPublicationRecords(benchmark::State& state) {
  const Publication& pub = PublicationWith(static_cast<std::uint32_t>(state.range(0)), true);
  std::uint64_t sum = 0;
  const std::function<void(KSTFile&)> readObject = [&sum](KSTFile& f) {
    KSTString text;
    for (int i = 0; i < kStringsPerObject; ++i) {
      text.Read(f);
      sum += static_cast<std::uint64_t>(text.GetLength());
    }
    sum += static_cast<std::uint32_t>(f.ReadI32());
  };
  for (auto _ : state) {
    KSTCompiledFile file(std::make_unique<ZpWin32File>(pub.stored.c_str()));
    if (!file.Open(false, false)) {
      state.SkipWithError("cannot open");
      return;
    }
    kst_test::WalkStats stats = kst_test::WalkObjectTree(file, file.GetFolderCount(), true, readObject);
    benchmark::DoNotOptimize(stats.checksum);
    file.Close();
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * pub.size);
  state.counters["MB"] = static_cast<double>(pub.size) / 1e6;
}
BENCHMARK(BM_ReadPublicationRecords)->ArgNames({"objects"})->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same bytes read front to back in 512 KB pieces.
void BM_SequentialRead(benchmark::State& state) {
  const Publication& pub = PublicationWith(static_cast<std::uint32_t>(state.range(0)));
  std::vector<std::uint8_t> buffer(0x80000);
  for (auto _ : state) {
    plat::File file;
    if (!file.Open(pub.stored.c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING)) {
      state.SkipWithError("cannot open");
      return;
    }
    std::uint64_t sum = 0;
    for (;;) {
      plat::DWORD got = 0;
      if (!file.Read(buffer.data(), static_cast<plat::DWORD>(buffer.size()), &got) || got == 0) break;
      for (plat::DWORD i = 0; i < got; i += 64) sum = sum * 31 + buffer[i];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * pub.size);
}
BENCHMARK(BM_SequentialRead)->ArgNames({"objects"})->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
