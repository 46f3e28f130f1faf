// Post-and-dispatch throughput of the message queue (target: over five
// million messages a second), and a timer-driven loop on the virtual clock.

#include <benchmark/benchmark.h>

#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "platform/window/window.h"

namespace {

using namespace plat;

// Measures the message queue by sending messages through a tiny window procedure. One benchmark
// posts a batch and drains it, the other lets a timer on the virtual clock supply each message.
// Both create their window after the platform is in the state they need and shut it down
// afterwards.
LRESULT Counting(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) {
    benchmark::DoNotOptimize(w);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

HWND MakeWindow() {
  WNDCLASSA wc;
  wc.lpfnWndProc = &Counting;
  wc.lpszClassName = "BENCH";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "BENCH", "", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(), nullptr);
}

void BM_PostAndDispatch(benchmark::State& state) {
  ShutdownPlatform(0);
  HWND w = MakeWindow();
  const int batch = static_cast<int>(state.range(0));
  MSG m;
  for (auto _ : state) {
    // The whole batch waits in the queue before the first dispatch: with 64, the queue grows to 64
    // and is then emptied.
    for (int i = 0; i < batch; ++i) PostMessageA(w, WM_USER, static_cast<WPARAM>(i), 0);
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  state.SetItemsProcessed(state.iterations() * batch);
  ShutdownPlatform(0);
}
BENCHMARK(BM_PostAndDispatch)->Arg(1)->Arg(64)->Arg(1024);

void BM_HeadlessTimerLoop(benchmark::State& state) {
  std::string error;
  HeadlessOptions o;
  o.limitMs = 0x7FFFFFFF;
  SetBackend(HeadlessBackend::Create(o, &error));
  HWND w = MakeWindow();
  SetTimer(w, 1, 100, nullptr);
  MSG m;
  for (auto _ : state) {
    GetMessageA(&m, HWND(), 0, 0);  // the virtual clock jumps to the timer
    DispatchMessageA(&m);
  }
  state.SetItemsProcessed(state.iterations());
  ShutdownPlatform(0);
}
// At 100 ms a message, 200,000 passes take 20,000,000 virtual ms, well below the limit of
// 2,147,483,647, so the loop never reaches it.
BENCHMARK(BM_HeadlessTimerLoop)->Iterations(200000);

}  // namespace
