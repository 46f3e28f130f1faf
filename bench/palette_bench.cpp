// Dithering an 800x600 true-colour picture to the default palette, and the
// first lookup build that every 8-bit operation waits for once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "display/kst_palette.h"

namespace {

// Times dithering of a 24-bit gradient into an 8-bit picture, and separately the building of the
// palette's lookup. Pictures are single byte blocks laid out as header, colour table if any, then
// rows, which is how the ditherer receives them. The dither run asks for the lookup before its
// loop to keep that cost out of the timing.
struct Image {
  std::vector<std::uint8_t> bytes;
  plat::BITMAPINFOHEADER* header() { return reinterpret_cast<plat::BITMAPINFOHEADER*>(bytes.data()); }
};

Image MakeImage(int w, int h, int bits) {
  // Rows are padded to 32 bits: 800 pixels take 2400 bytes at 24 bits and 800 at 8 bits.
  const int stride = (bits * w + 31) / 32 * 4;
  // Four bytes per colour, so 1024 at 8 bits and none at 24, where the pixels directly follow the
  // header.
  const int table = bits <= 8 ? (1 << bits) * 4 : 0;
  Image image;
  image.bytes.assign(sizeof(plat::BITMAPINFOHEADER) + table + static_cast<std::size_t>(stride) * h, 0);
  auto* hdr = image.header();
  hdr->biSize = sizeof(plat::BITMAPINFOHEADER);
  hdr->biWidth = w;
  hdr->biHeight = h;
  hdr->biPlanes = 1;
  hdr->biBitCount = static_cast<plat::WORD>(bits);
  if (bits == 24) {
    std::uint8_t* p = image.bytes.data() + sizeof(plat::BITMAPINFOHEADER);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* px = p + static_cast<std::size_t>(y) * stride + x * 3;
        // Values wrap at 256: x = 200 and y = 100 give 200, 100 and 44.
        px[0] = static_cast<std::uint8_t>(x);
        px[1] = static_cast<std::uint8_t>(y);
        px[2] = static_cast<std::uint8_t>(x + y);
      }
  }
  return image;
}

void BM_Dither800x600(benchmark::State& state) {
  KSTPalette palette;
  palette.SetDefault();
  palette.GetLookup();
  Image src = MakeImage(800, 600, 24);
  Image dst = MakeImage(800, 600, 8);
  for (auto _ : state) {
    int ok = palette.GetDitherer()->DitherRows(src.header(), dst.header(), nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * 800 * 600);
  state.counters["pixels_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 800 * 600, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Dither800x600)->Unit(benchmark::kMillisecond);

void BM_BuildLookup(benchmark::State& state) {
  for (auto _ : state) {
    // A new palette on each pass, so its construction and SetDefault are part of the measured
    // time.
    KSTPalette palette;
    palette.SetDefault();
    benchmark::DoNotOptimize(palette.GetLookup());
  }
}
BENCHMARK(BM_BuildLookup)->Unit(benchmark::kMillisecond);

}  // namespace
