// The application's hot paths: the event queue posting and delivering a
// million actions with mixed delays through the player's tick, and one pass
// of the main loop with nothing to do on the headless layer (its virtual
// clock jumps to the timer's next message, so a pass costs only the work).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/actions.h"
#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "platform/system/clock.h"
#include "player/player_app.h"

namespace {

class BenchApp : public KSTPlayerApp {
 public:
  BenchApp() : KSTPlayerApp(plat::HINSTANCE{}) { mEventQueue = std::make_unique<KSTEventQ>(); }
  void MakeTimerWindow() { mTimerWindow = std::make_unique<KSTTimerWindow>(this, plat::HINSTANCE{}, plat::HWND{}); }
};

class Counter : public KSTActionReceiver {
 public:
  Counter() : KSTActionReceiver(KSTMakeClassCode(5, 5), 1) { Register(); }
  bool ReceiveAction(KSTObjectAction&, KSTActionContext&) override {
    ++received;
    return true;
  }
  std::int64_t received = 0;
};

void BM_PostAndDeliverMillion(benchmark::State& state) {
  plat::VirtualClock clock(1000);
  plat::SetClockSource(&clock);
  {
    BenchApp app;
    Counter counter;
    const KSTObjectCode target{5, 5, 1};
    std::uint32_t seed = 12345;
    constexpr int kActions = 1000000;
    for (auto _ : state) {
      counter.received = 0;
      // Posting goes on while the queue delivers: 100 actions a ms, with
      // delays spread over 0..30 s, so about 30,000 wait at any time.
      for (int i = 0; i < kActions; ++i) {
        seed = seed * 1103515245u + 12345u;
        auto action = std::make_unique<KSTObjectAction>(KSTMakeClassCode(3, 1), 0);
        action->SetTarget(target);
        app.PostAction((seed >> 8) % 30000u, action.release(), nullptr);
        if (i % 100 == 99) {
          clock.Advance(1);
          app.Tick(clock.Now());
        }
      }
      while (!app.GetEventQueue()->IsEmpty()) {
        clock.Advance(55);
        app.Tick(clock.Now());
      }
      if (counter.received != kActions) state.SkipWithError("actions lost");
    }
    state.SetItemsProcessed(state.iterations() * kActions);
  }
  plat::SetClockSource(nullptr);
}
BENCHMARK(BM_PostAndDeliverMillion)->Unit(benchmark::kMillisecond);

void BM_IdleMainLoopPass(benchmark::State& state) {
  plat::HeadlessOptions options;
  options.limitMs = 0x7FFFFFFF;
  std::string error;
  plat::SetBackend(plat::HeadlessBackend::Create(options, &error));
  {
    BenchApp app;
    app.MakeTimerWindow();
    for (auto _ : state) {
      if (!app.RunOnePass()) {
        state.SkipWithError("the loop ended");
        break;
      }
    }
    state.SetItemsProcessed(state.iterations());
  }
  plat::ShutdownPlatform(0);
}
BENCHMARK(BM_IdleMainLoopPass);

}  // namespace
