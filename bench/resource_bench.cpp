// The resource manager's hot paths: locking and unlocking blocks that are
// already cached (every draw of a picture does it), the purge that an
// allocation runs when the budget or a count limit is reached, which walks
// every block of every resource, and the budget update of every idle pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "foundation/resource_manager.h"
#include "platform/system/environment.h"
#include "tests/support/fake_resource_file.h"
#include "tests/support/recording_app.h"

namespace {

// A roomy machine, so that the budget itself never purges.
struct RoomyMachine {
  RoomyMachine() {
    plat::MEMORYSTATUS m;
    m.dwTotalPhys = m.dwAvailPhys = m.dwTotalPageFile = m.dwAvailPageFile = 0x40000000;
    plat::SetMemoryStatusOverride(m);
  }
  ~RoomyMachine() { plat::SetMemoryStatusOverride(std::nullopt); }
};

// state.range(0) resources of four 256-byte blocks each, all cached.
void BM_LockUnlockCachedBlock(benchmark::State& state) {
  RoomyMachine machine;
  kst_test::RecordingApp app;
  KSTResourceManager manager;
  app.resourceManager = &manager;
  std::vector<std::uint32_t> blocks;
  for (std::int64_t r = 0; r < state.range(0); ++r) {
    const std::uint32_t h =
        manager.Append(std::make_unique<kst_test::FakeResourceFile>(kst_test::FakeResource(1024)), 4, 0, 0);
    for (std::uint32_t b = 0; b < 4; ++b) blocks.push_back(manager.DefineBlock(h, 0, 0, b * 256, 256, true, false));
  }
  // Beyond 100 small blocks the limit would purge: hold them all once.
  for (std::uint32_t b : blocks) manager.LockBlock(b);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::uint32_t b = blocks[i];
    i = i + 1 == blocks.size() ? 0 : i + 1;
    benchmark::DoNotOptimize(manager.LockBlock(b));
    manager.UnlockBlock(b);
  }
  state.SetItemsProcessed(state.iterations());
  for (std::uint32_t b : blocks) manager.UnlockBlock(b);
}
BENCHMARK(BM_LockUnlockCachedBlock)->Arg(10)->Arg(100)->Arg(1000);

// state.range(0) registered resources, a third of them used by the shown
// page; the newest 99 are cached (below the small-block limit, so the
// reload below purges nothing itself), the others defined and unloaded.
// Each pass purges the oldest cached block, which walks every block of
// every resource, and loads it again as the newest.
void BM_PurgeOldestWithManyBlocks(benchmark::State& state) {
  RoomyMachine machine;
  kst_test::RecordingApp app;
  KSTResourceManager manager;
  app.resourceManager = &manager;
  const KSTObjectCode shown{0, 4, 1};
  manager.AddActivePage(shown);
  std::vector<std::uint32_t> handles;
  for (std::int64_t r = 0; r < state.range(0); ++r) {
    handles.push_back(
        manager.Append(std::make_unique<kst_test::FakeResourceFile>(kst_test::FakeResource(128)), 4, 0, 0));
    if (r % 3 == 0) manager.AddResourceUser(handles.back(), shown);
    manager.FindByHandle(handles.back())->IsLoaded();  // defines the whole block
  }
  const std::size_t cached = handles.size() < 99 ? handles.size() : 99;
  std::uint32_t now = 1;
  for (std::size_t k = 0; k < cached; ++k) {
    app.lastMessageTime = ++now;
    manager.LockResource(handles[handles.size() - cached + k]);
    manager.UnlockResource(handles[handles.size() - cached + k]);
  }
  // Blocks of the shown page go last, so the purged one is looked up
  // among the cached (a walk of 99, small beside the purge's).
  for (auto _ : state) {
    app.lastMessageTime = ++now;
    benchmark::DoNotOptimize(manager.PurgeOne(true, true));
    std::uint32_t purged = 0;
    for (std::size_t k = handles.size() - cached; k < handles.size() && purged == 0; ++k) {
      if (manager.FindByHandle(handles[k])->GetBlocks().front()->loaded == 0) purged = handles[k];
    }
    manager.LockResource(purged);
    manager.UnlockResource(purged);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PurgeOldestWithManyBlocks)->Arg(100)->Arg(1000)->Arg(10000);

// The idle pass's budget update on the host's own memory figures (the
// layer reads them afresh each time; every allocation asks them too).
void BM_UpdateBudgetFromTheHost(benchmark::State& state) {
  kst_test::RecordingApp app;
  KSTResourceManager manager;
  app.resourceManager = &manager;
  for (auto _ : state) benchmark::DoNotOptimize(manager.UpdateBudget());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateBudgetFromTheHost);

}  // namespace
