// A full present of an 800 x 600 window: composing its pixels with a child
// window and the scroll bars, and, in a build with the desktop back end and
// a display, handing them to SDL.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/png_writer.h"
#include "platform/window/paint.h"
#include "platform/window/window_internal.h"
#if defined(KST_HAVE_DESKTOP)
#include "platform/desktop/sdl_backend.h"
#endif

namespace {

using namespace plat;

// Measures what a window costs from composed pixels to presentation, and apart from that the
// encoding of a PNG. The two window benchmarks install a back end first, build the same view with
// MakeView, run their loop and shut the platform down, so that the next benchmark starts without
// their windows. The PNG benchmark works on a bare surface and needs no back end.
HWND MakeView() {
  WNDCLASSA wc;
  wc.lpfnWndProc = &DefWindowProcA;
  wc.lpszClassName = "VIEW";
  RegisterClassA(&wc);
  // The 16 pixels beyond 800 x 600 each way leave room for the scroll bars.
  HWND view = CreateWindowExA(0, "VIEW", "KST", WS_POPUP | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, 816, 616,
                              HWND(), HMENU(), HINSTANCE(), nullptr);
  // The child lies inside the view, so composing has to merge a second window's pixels.
  CreateWindowExA(0, "VIEW", "", WS_CHILD | WS_VISIBLE, 100, 100, 320, 240, view, HMENU(), HINSTANCE(), nullptr);
  SetScrollRange(view, SB_VERT, 0, 1000, FALSE);
  SetScrollRange(view, SB_HORZ, 0, 1000, FALSE);
  return view;
}

void BM_ComposeFullWindow(benchmark::State& state) {
  std::string error;
  HeadlessOptions o;
  o.screen = ScreenMode{1024, 768, static_cast<int>(state.range(0))};
  SetBackend(HeadlessBackend::Create(o, &error));
  HWND view = MakeView();
  // Kept outside the loop, so one surface serves all passes.
  PixelSurface out;
  for (auto _ : state) {
    detail::ComposeInner(view, &out);
    benchmark::DoNotOptimize(out.Bytes().data());
  }
  // The size is read after the loop, when the surface has the dimensions and depth that composing
  // gave it.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.Bytes().size()));
  ShutdownPlatform(0);
}
BENCHMARK(BM_ComposeFullWindow)->Arg(32)->Arg(8);

void BM_CapturePng(benchmark::State& state) {
  PixelSurface p(800, 600, 32);
  for (auto _ : state) benchmark::DoNotOptimize(EncodePng(p).size());
}
BENCHMARK(BM_CapturePng);

#if defined(KST_HAVE_DESKTOP)
void BM_DesktopPresent(benchmark::State& state) {
  std::string error;
  auto backend = CreateDesktopBackend(&error);
  if (!backend) {
    // Without a usable display the benchmark is skipped with the back end's own message.
    state.SkipWithError(error.c_str());
    return;
  }
  SetBackend(std::move(backend));
  HWND view = MakeView();
  RECT all{0, 0, 800, 600};
  for (auto _ : state) {
    // Reported anew in each pass, since otherwise Wait would have nothing to present.
    GetBackend().OnPixelsChanged(view, all);
    GetBackend().Wait(0);  // presents what is dirty first
  }
  ShutdownPlatform(0);
}
BENCHMARK(BM_DesktopPresent)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
