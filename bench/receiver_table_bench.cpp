// Receiver lookup with 10,000 registered receivers: objects of 100 pages
// shown in two views, so codes differ mostly in instance number.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/receiver_table.h"
#include "foundation/coded_object.h"

namespace {

// Times the receiver table's lookups and its insert and remove pair on a generated population.
// Population builds the receivers and puts each into the table; the lookup benchmarks then ask for
// codes that are in it or cannot be, and the last one adds and takes out one more receiver each
// pass. Receiver only carries the host and page codes that the lookups pass along with its own
// code.
class Receiver : public KSTActionReceiver {
 public:
  Receiver(KSTObjectCode code, KSTObjectCode host, KSTObjectCode page)
      : KSTActionReceiver(code.GetClassCode(), code.instance), host_(host), page_(page) {}
  KSTObjectCode GetHostCode() const override { return host_; }
  KSTObjectCode GetPageCode() const override { return page_; }

 private:
  KSTObjectCode host_, page_;
};

struct Population {
  // Declared before the table, so the table is destroyed first, while the receivers put into it
  // still exist.
  std::vector<std::unique_ptr<Receiver>> receivers;
  KSTActionReceiverTable table;
  explicit Population(int count) {
    for (int i = 0; i < count; ++i) {
      // For i = 7 this gives code {1, 7, 3}, view {0, 3, 2} and page {0, 4, 8}. Neighbours such as
      // 6 and 7 share an instance number but differ in class id and view.
      const KSTObjectCode code{1, static_cast<std::int16_t>(i % 10), i / 2};
      const KSTObjectCode view{0, 3, 1 + (i & 1)};
      const KSTObjectCode page{0, 4, 1 + i % 100};
      receivers.push_back(std::make_unique<Receiver>(code, view, page));
      table.Insert(*receivers.back());
    }
  }
};

void BM_ReceiverLookupHit(benchmark::State& state) {
  Population p(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    const Receiver& r = *p.receivers[i];
    benchmark::DoNotOptimize(p.table.Find(r.GetCode(), r.GetHostCode(), r.GetPageCode()));
    // Wraps by comparison, which spares the timed loop a division.
    if (++i == p.receivers.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiverLookupHit)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_ReceiverLookupMiss(benchmark::State& state) {
  Population p(static_cast<int>(state.range(0)));
  std::int32_t n = 0;
  for (auto _ : state) {
    // Class ids in the population run from 0 to 9, so 11 misses whatever the instance number.
    benchmark::DoNotOptimize(p.table.Find({1, 11, n++}, {0, 3, 1}, {0, 4, 1}));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiverLookupMiss)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_ReceiverRegisterAndRemove(benchmark::State& state) {
  Population p(10000);
  // The population's instances end at 4999, so 99999 clashes with none.
  Receiver extra({1, 2, 99999}, {0, 3, 1}, {0, 4, 1});
  for (auto _ : state) {
    p.table.Insert(extra);
    // Taking it out again keeps the table at 10,000 for each pass.
    benchmark::DoNotOptimize(p.table.Remove(extra));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiverRegisterAndRemove);

}  // namespace
