// Page moves over a publication of 10,000 objects in 1,000 pages (ten
// objects each, four chapters): between two pages whose bodies are cached,
// and through pages whose bodies are not, with the cache's idle step after
// each move as the main loop runs it. The resident set after a walk over
// every page shows that the cache bounds what stays loaded (the objects
// held count the bodies exactly; the resident set also holds what the
// writer freed, which the bodies reuse first).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/page.h"
#include "foundation/class_registry.h"
#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "tests/support/opened_publication.h"
#include "tests/support/page_app.h"
#include "tests/support/page_records.h"

namespace {

constexpr int kPages = 1000;
constexpr int kObjectsPerPage = 10;
constexpr int kChapters = 4;

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * 4;
}

class Fixture {
 public:
  Fixture() {
    KSTRegisterAllClasses(KSTClassRegistry::Instance());
    kst_test::TestPageObject::RegisterClass();
    plat::HeadlessOptions options;
    options.limitMs = 0xF0000000u;
    std::string error;
    plat::SetBackend(plat::HeadlessBackend::Create(options, &error));
    std::vector<kst_test::PagedChapter> chapters;
    int object = 1;
    for (int c = 1; c <= kChapters; ++c) {
      kst_test::PagedChapter chapter{kst_test::ObjectCode{0, 2, c}, {}, {}};
      for (int p = (c - 1) * kPages / kChapters + 1; p <= c * kPages / kChapters; ++p) {
        kst_test::Folder page = kst_test::PageRecord{}.Build(kst_test::ObjectCode{0, 4, p});
        for (int o = 0; o < kObjectsPerPage; ++o) page.Child(kst_test::TestObjectFolder(object++, o));
        chapter.pages.push_back({kst_test::ObjectCode{0, 4, p}, page});
      }
      chapters.push_back(std::move(chapter));
    }
    file = std::make_unique<kst_test::OpenedPublication>(
        kst_test::PagedPublication(kst_test::PublicationRecord{}, chapters));
    app = std::make_unique<kst_test::PagesApp>();
    app->Open(file->StoredPath());
  }
  ~Fixture() {
    app->Close();
    app.reset();
    file.reset();
    plat::ShutdownPlatform(0);
  }

  std::unique_ptr<kst_test::OpenedPublication> file;
  std::unique_ptr<kst_test::PagesApp> app;
};

KSTObjectCode Page(int n) { return KSTObjectCode{0, 4, n}; }

void BM_MoveBetweenCachedPages(benchmark::State& state) {
  Fixture f;
  f.app->Move(Page(1));
  f.app->Move(Page(2));
  int next = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.app->Move(Page(next)));
    next = 3 - next;
  }
  state.counters["moves/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MoveBetweenCachedPages);

void BM_MoveBetweenUncachedPages(benchmark::State& state) {
  Fixture f;
  int next = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.app->Move(Page(next)));
    f.app->PageManager().Evict();
    next = next % kPages + 1;
  }
  state.counters["moves/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cached"] = static_cast<double>(f.app->PageManager().GetCachedCount());
}
BENCHMARK(BM_MoveBetweenUncachedPages);

void BM_ResidentMemoryOverAThousandPages(benchmark::State& state) {
  for (auto _ : state) {
    Fixture f;
    long after100 = 0;
    const long before = ResidentKb();
    for (int n = 1; n <= kPages; ++n) {
      f.app->Move(Page(n));
      f.app->PageManager().Evict();
      if (n == 100) after100 = ResidentKb();
    }
    const long after1000 = ResidentKb();
    state.counters["objects_held"] = static_cast<double>(kst_test::TestPageObject::Alive());
    state.counters["rss_kb_growth_first_100"] = static_cast<double>(after100 - before);
    state.counters["rss_kb_growth_next_900"] = static_cast<double>(after1000 - after100);
    state.counters["cached"] = static_cast<double>(f.app->PageManager().GetCachedCount());
    // For comparison: the same walk with no idle step keeps every body.
    for (int n = 1; n <= kPages; ++n) f.app->Move(Page(n));
    state.counters["rss_kb_growth_without_eviction"] = static_cast<double>(ResidentKb() - after1000);
    state.counters["cached_without_eviction"] = static_cast<double>(f.app->PageManager().GetCachedCount());
    state.counters["objects_held_without_eviction"] = static_cast<double>(kst_test::TestPageObject::Alive());
  }
}
BENCHMARK(BM_ResidentMemoryOverAThousandPages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
