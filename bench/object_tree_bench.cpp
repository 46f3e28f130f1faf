// The object tree: 10,000 objects in 100 pages, walked deep both ways.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/object_tree.h"

namespace {

class BenchObject : public KSTObject {
 public:
  BenchObject(KSTClassCode classCode, std::int32_t instance) : KSTObject(classCode, instance) {}
  std::unique_ptr<KSTObject> Clone() const override { return std::make_unique<BenchObject>(*this); }
};

constexpr KSTClassCode kObjectClass = KSTMakeClassCode(7, 1);

// 100 pages of 100 objects each; with fanOut > 0 each page's objects form
// fanOut-ary trees, otherwise they all sit directly on the page.
std::vector<std::unique_ptr<BenchObject>> MakePages(int fanOut) {
  std::vector<std::unique_ptr<BenchObject>> pages;
  int instance = 1;
  for (int p = 0; p < 100; ++p) {
    pages.push_back(std::make_unique<BenchObject>(KSTMakeClassCode(0, 4), p + 1));
    std::vector<BenchObject*> placed;
    for (int j = 0; j < 100; ++j) {
      auto object = std::make_unique<BenchObject>(kObjectClass, instance++);
      BenchObject* raw = object.get();
      KSTObject* parent = fanOut > 0 && j >= fanOut ? placed[j / fanOut - 1] : pages.back().get();
      parent->AppendChild(std::move(object));
      placed.push_back(raw);
    }
  }
  return pages;
}

void Walk(benchmark::State& state, bool topDown) {
  auto pages = MakePages(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t visited = 0;
    for (auto& page : pages) {
      KSTContainerCursor cursor(*page);
      if (topDown) {
        for (auto* n = cursor.Last(true); n != nullptr; n = cursor.Previous(true)) ++visited;
      } else {
        for (auto* n = cursor.First(true); n != nullptr; n = cursor.Next(true)) ++visited;
      }
    }
    benchmark::DoNotOptimize(visited);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_WalkBottomToTop(benchmark::State& state) { Walk(state, false); }
void BM_WalkTopToBottom(benchmark::State& state) { Walk(state, true); }
BENCHMARK(BM_WalkBottomToTop)->Arg(0)->Arg(3);
BENCHMARK(BM_WalkTopToBottom)->Arg(0)->Arg(3);

void BM_CloneAllPages(benchmark::State& state) {
  auto pages = MakePages(3);
  for (auto _ : state) {
    for (auto& page : pages) benchmark::DoNotOptimize(page->Clone());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CloneAllPages);

}  // namespace
