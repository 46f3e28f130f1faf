// Reading the publication at start-up: its records, every chapter and every
// page of the page lists (the page bodies are read later). Chapters x pages
// per chapter; the time per page should stay flat as the count grows.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/publication.h"
#include "foundation/class_registry.h"
#include "kstfile/compiled_file.h"
#include "tests/support/object_tree.h"
#include "tests/support/opened_publication.h"
#include "tests/support/publication_records.h"

namespace {

void BM_ReadPublication(benchmark::State& state) {
  KSTRegisterAllClasses(KSTClassRegistry::Instance());
  const auto chapters = static_cast<std::uint32_t>(state.range(0));
  const auto perChapter = static_cast<std::uint32_t>(state.range(1));
  kst_test::ObjectTreeOptions options;
  options.objects = 0;
  options.chapters = chapters;
  options.pages = chapters * perChapter;
  options.publicationProperties = [] {
    kst_test::PublicationPropertiesRecord p;
    p.title = "Benchmark publication";
    p.exitPassword = "exit";
    return p.Data();
  };
  options.chapterProperties = [](const kst_test::ObjectCode&) {
    kst_test::ChapterPropertiesRecord c;
    c.title = "Chapter";
    return c.Data();
  };
  // About the size of a page record, which the scan passes over.
  options.pageData = [](const kst_test::ObjectCode& code) {
    return kst_test::RecordBuilder(kst_test::FillerBytes(static_cast<std::uint32_t>(code.instance), 64));
  };
  kst_test::ObjectTree tree = kst_test::MakeObjectTree(options);
  kst_test::OpenedPublication pub(tree.writer);
  for (auto _ : state) {
    std::unique_ptr<KSTPlayerPublication> publication = KSTLoadPlayerPublication(pub.File());
    if (publication == nullptr || publication->GetChildCount() != static_cast<int>(chapters)) {
      state.SkipWithError("publication not read");
      break;
    }
    benchmark::DoNotOptimize(publication.get());
  }
  const double pages = static_cast<double>(options.pages);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(options.pages));
  state.counters["per_page"] =
      benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadPublication)
    ->Args({1, 100})
    ->Args({10, 100})
    ->Args({100, 100})
    ->Args({100, 200})
    ->Unit(benchmark::kMillisecond);

// Finding a page by code across 100 chapters of 100 pages: the last page,
// the worst case of the linear walk.
void BM_FindLastPage(benchmark::State& state) {
  KSTRegisterAllClasses(KSTClassRegistry::Instance());
  kst_test::ObjectTreeOptions options;
  options.objects = 0;
  options.chapters = 100;
  options.pages = 10000;
  options.chapterProperties = [](const kst_test::ObjectCode&) { return kst_test::ChapterPropertiesRecord{}.Data(); };
  kst_test::ObjectTree tree = kst_test::MakeObjectTree(options);
  kst_test::OpenedPublication pub(tree.writer);
  auto publication = KSTLoadPlayerPublication(pub.File());
  const kst_test::ObjectCode last = tree.pages.back();
  const KSTObjectCode code{last.group, last.classId, last.instance};
  if (publication == nullptr || publication->FindPage(code) == nullptr) {
    state.SkipWithError("publication not read");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(publication->FindPage(code));
}
BENCHMARK(BM_FindLastPage);

}  // namespace
