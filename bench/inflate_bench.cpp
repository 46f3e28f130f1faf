// Inflater throughput over a few MB of picture-like data, compressed with
// the test writer's dynamic and fixed Huffman blocks and as stored blocks.
#include <benchmark/benchmark.h>

#include <vector>

#include "imageimport/inflate.h"
#include "tests/support/deflate_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Rows of a 24-bit picture: gradients, flat areas and some noise, filtered
// as PNG rows would be.
Bytes PictureRows(int width, int height) {
  Bytes b;
  std::uint32_t seed = 7;
  for (int y = 0; y < height; ++y) {
    b.push_back(y % 5 == 0 ? 0 : 1);
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245 + 12345;
      const bool noisy = (x / 64 + y / 64) % 4 == 0;
      for (int c = 0; c < 3; ++c)
        b.push_back(static_cast<std::uint8_t>(noisy ? (seed >> (8 + 8 * c)) & 0x0F : (x * (c + 1) + y) / 16));
    }
  }
  return b;
}

const Bytes& Data() {
  static const Bytes data = PictureRows(1024, 1024);
  return data;
}

void BM_Inflate(benchmark::State& state) {
  const auto kind = static_cast<kst_test::DeflateBlocks>(state.range(0));
  const Bytes stream = kst_test::ZlibCompress(Data(), kind);
  Bytes out(0x7FFF);
  for (auto _ : state) {
    ZpInflateState s{};
    InflateInit(&s);
    std::size_t pos = 0, produced = 0;
    int r = 0;
    do {
      if (s.availIn == 0) {
        const std::size_t n = std::min<std::size_t>(stream.size() - pos, 0x7FFF);
        s.nextIn = stream.data() + pos;
        s.availIn = static_cast<std::uint16_t>(n);
        pos += n;
      }
      s.nextOut = out.data();
      s.availOut = static_cast<std::uint16_t>(out.size());
      r = Inflate(&s);
      produced += out.size() - s.availOut;
    } while (r == 0);
    InflateEnd(&s);
    if (produced != Data().size()) state.SkipWithError("wrong output size");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Data().size()));
  state.counters["ratio"] = static_cast<double>(Data().size()) / static_cast<double>(stream.size());
}
BENCHMARK(BM_Inflate)
    ->Arg(static_cast<int>(kst_test::DeflateBlocks::Dynamic))
    ->Arg(static_cast<int>(kst_test::DeflateBlocks::Fixed))
    ->Arg(static_cast<int>(kst_test::DeflateBlocks::Stored))
    ->Unit(benchmark::kMillisecond);

}  // namespace
