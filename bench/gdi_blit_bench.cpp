// Copies of an 800x600 frame: BitBlt against memcpy of the same bytes, the
// masked pair, a 2x stretch, PatBlt.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"

using namespace plat;

namespace {

// Measures GDI copies and fills between memory surfaces, with a plain memcpy of a frame as the
// yardstick. Each Surface owns a DC with its bitmap selected, made before the timed loop and
// released when the benchmark function returns. The memcpy and BitBlt runs take their byte counts
// from the same stride function, so their rates compare directly.
constexpr int kW = 800, kH = 600;

struct Surface {
  Surface(int w, int h, int bpp) {
    dc = CreateCompatibleDC(HDC{});
    bm = CreateBitmap(w, h, 1, static_cast<UINT>(bpp), nullptr);
    old = SelectObject(dc, bm);
    // A bitmap created without initial bits has undefined contents, so it is painted white first.
    PatBlt(dc, 0, 0, w, h, WHITENESS);
  }
  ~Surface() {
    // The bitmap must be out of the DC before it is deleted, hence the saved original goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
};

void BM_MemcpyFrame(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(PixelSurface::StrideFor(kW, static_cast<int>(state.range(0)))) * kH;
  std::vector<unsigned char> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyFrame)->Arg(32)->Arg(24);

void BM_BitBltSrcCopy(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0));
  // Set before the surfaces are made, so that screen and bitmaps share one depth.
  SetScreenFormat(1024, 768, bpp);
  Surface src(kW, kH, bpp), dst(kW, kH, bpp);
  const std::size_t bytes = static_cast<std::size_t>(PixelSurface::StrideFor(kW, bpp)) * kH;
  for (auto _ : state) {
    BitBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, SRCCOPY);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // Back to 32 bits, the depth that the benchmarks below use for their surfaces without setting
  // the screen format.
  SetScreenFormat(1024, 768, 32);
}
BENCHMARK(BM_BitBltSrcCopy)->Arg(32)->Arg(24);

void BM_MaskedPair(benchmark::State& state) {
  Surface mask(kW, kH, 32), sprite(kW, kH, 32), dst(kW, kH, 32);
  for (auto _ : state) {
    // The AND has to come first: where the mask is 0 it clears the destination, and the OR then
    // puts the sprite there. Where the mask is all ones and the sprite 0, the destination stays.
    BitBlt(dst.dc, 0, 0, kW, kH, mask.dc, 0, 0, SRCAND);
    BitBlt(dst.dc, 0, 0, kW, kH, sprite.dc, 0, 0, SRCPAINT);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MaskedPair);

void BM_StretchBlt2x(benchmark::State& state) {
  Surface src(kW / 2, kH / 2, 32), dst(kW, kH, 32);
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  for (auto _ : state) {
    StretchBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, kW / 2, kH / 2, SRCCOPY);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StretchBlt2x);

void BM_PatBlt(benchmark::State& state) {
  Surface dst(kW, kH, 32);
  HBRUSH b = CreateSolidBrush(RGB(10, 20, 30));
  HGDIOBJ old = SelectObject(dst.dc, b);
  for (auto _ : state) {
    PatBlt(dst.dc, 0, 0, kW, kH, PATCOPY);
    benchmark::ClobberMemory();
  }
  // The brush is deselected before it is deleted; dst itself is released later, on return.
  SelectObject(dst.dc, old);
  DeleteObject(b);
}
BENCHMARK(BM_PatBlt);

}  // namespace
