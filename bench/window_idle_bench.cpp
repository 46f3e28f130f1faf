// Idle cost of the real clock: blocked in GetMessage with a 100 ms timer the
// loop must sleep, not spin (target: under 1 % of a core, from getrusage).
// With the desktop back end built in and a display, that back end is used.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "platform/backend.h"
#include "platform/system/clock.h"
#include "platform/window/window.h"
#if defined(KST_HAVE_DESKTOP)
#include "platform/desktop/sdl_backend.h"
#endif

namespace {

using namespace plat;

double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_IdleInGetMessage(benchmark::State& state) {
  ShutdownPlatform(0);
  std::string backendName = "plain";
#if defined(KST_HAVE_DESKTOP)
  std::string error;
  if (auto desktop = CreateDesktopBackend(&error)) {
    SetBackend(std::move(desktop));
    backendName = "desktop";
  }
#endif
  WNDCLASSA wc;
  wc.lpfnWndProc = &DefWindowProcA;
  wc.lpszClassName = "IDLE";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "IDLE", "idle", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240, HWND(), HMENU(),
                           HINSTANCE(), nullptr);
  SetTimer(w, 1, 100, nullptr);
  MSG m;
  for (int warm = 0; warm < 2;) {  // the first show and present are not idle
    GetMessageA(&m, HWND(), 0, 0);
    if (m.message == WM_TIMER) ++warm;
    DispatchMessageA(&m);
  }
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    double c0 = CpuSeconds();
    DWORD t0 = timeGetTime();
    for (int ticks = 0; ticks < 10;) {  // one second of timer ticks
      GetMessageA(&m, HWND(), 0, 0);
      if (m.message == WM_TIMER) ++ticks;
      DispatchMessageA(&m);
    }
    cpu += CpuSeconds() - c0;
    wall += (timeGetTime() - t0) / 1000.0;
  }
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
  state.SetLabel(backendName);
  ShutdownPlatform(0);
}
BENCHMARK(BM_IdleInGetMessage)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
