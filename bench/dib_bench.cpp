// The colour blends over an 800x600 24-bit buffer, over the whole rectangle
// and through a half-set mask, and a mask built from a 24-bit picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "display/kst_dib.h"

namespace {

// Times two colour blends and a mask build on 800x600 pictures held in plain vectors. Both blends
// start from the same Pixels() pattern and write over it on each pass, so later passes blend onto
// the result of earlier ones. Setup stays outside the timed loops, and the item rate counts
// pixels, not bytes.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kStride = (kWidth * 3 + 3) / 4 * 4;
// One bit per pixel, rounded up to whole 32-bit words: (800 + 31) / 32 * 4 = 100 bytes a row.
constexpr int kMaskStride = (kWidth + 31) / 32 * 4;

std::vector<std::uint8_t> Pixels() {
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(kStride) * kHeight);
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<std::uint8_t>(i * 7);
  return bits;
}

void BM_BlendColourRect(benchmark::State& state) {
  std::vector<std::uint8_t> bits = Pixels();
  for (auto _ : state) {
    KSTBlendColourRect(bits, plat::RGB(200, 100, 50), 0, 0, kWidth, kWidth, kHeight, 128);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BlendColourRect);

void BM_BlendColourMasked(benchmark::State& state) {
  std::vector<std::uint8_t> bits = Pixels();
  // Alternate bytes set and clear, and a checker inside the set ones.
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(kMaskStride) * kHeight);
  // Groups of four bytes alternate between 0x55 and 0xFF. A 100-byte row holds 25 groups, an odd
  // number, so the two swap places on the next row.
  for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = (i / 4) % 2 ? 0xFF : 0x55;
  for (auto _ : state) {
    KSTBlendColourMasked(mask, kWidth, 0, 0, plat::RGB(200, 100, 50), kWidth, 0, 0, kWidth, kHeight, bits, 128);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BlendColourMasked);

void BM_BuildMask24(benchmark::State& state) {
  // Allocated as 32-bit words so that the header cast below is aligned.
  std::vector<std::uint32_t> words((40 + static_cast<std::size_t>(kStride) * kHeight + 3) / 4);
  auto* header = reinterpret_cast<plat::BITMAPINFOHEADER*>(words.data());
  header->biSize = 40;
  header->biWidth = kWidth;
  header->biHeight = kHeight;
  header->biPlanes = 1;
  header->biBitCount = 24;
  auto* bytes = reinterpret_cast<std::uint8_t*>(words.data());
  // The pattern repeats every 15 bytes, or five pixels. Bytes 9 to 11 are FF 00 FF, so one pixel
  // in five equals the colour given to BuildMask.
  for (std::size_t i = 40; i < 40 + static_cast<std::size_t>(kStride) * kHeight; ++i)
    bytes[i] = i % 5 ? 0xFF : 0x00;
  KSTDib source(std::span<std::uint8_t>(bytes, words.size() * 4));
  KSTDib mask(header, KSTDib::kMask);
  for (auto _ : state) {
    mask.BuildMask(source, plat::RGB(255, 0, 255));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BuildMask24);

}  // namespace
