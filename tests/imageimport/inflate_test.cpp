/*
 * Checks a streaming zlib decoder that keeps its place in a state between calls. For round trips
 * Sample makes data, ZlibCompress encodes it and InflateAll decodes it in small or large pieces
 * for comparison; hand-written streams go through the same loop to check headers and block errors.
 * The last two tests drive the state directly. InflateInit must come first and InflateEnd last, as
 * they allocate and free the window. A call answers 0 to go on, 1 at the end of the stream and a
 * negative code on failure.
 */
#include "imageimport/inflate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/system/global_memory.h"
#include "tests/support/deflate_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kst_test::DeflateBlocks;
using kst_test::ZlibCompress;

struct Result {
  int code = 0;
  Bytes out;
};

// Feeds the stream in pieces of inStep bytes with outStep bytes of room,
// as long as progress is made; the last code is kept.
Result InflateAll(const Bytes& stream, std::size_t inStep, std::size_t outStep) {
  ZpInflateState s{};
  Result r;
  // The -100 marks a failed start and is this helper's own value, so it cannot be taken for one of
  // the decoder codes tested here.
  if (InflateInit(&s) != 0) return {-100, {}};
  std::size_t pos = 0;
  Bytes buf(outStep);
  static const std::uint8_t kNone = 0;
  // The bound ends the loop if the decoder keeps answering 0 without finishing; the code then
  // stays 0 and the caller's check fails.
  for (int guard = 0; guard < 10'000'000; ++guard) {
    const std::size_t n = std::min(inStep, stream.size() - pos);
    // New input is supplied only once the last piece is used up, since the decoder may stop early
    // when its output room is full. With nothing left, nextIn still gets a valid address, because
    // a state without input is refused with -2.
    if (s.availIn == 0) {
      s.nextIn = n ? stream.data() + pos : &kNone;
      s.availIn = static_cast<std::uint16_t>(n);
      pos += n;
    }
    s.nextOut = buf.data();
    s.availOut = static_cast<std::uint16_t>(outStep);
    r.code = Inflate(&s);
    // availOut counts the room left over, so outStep minus availOut bytes were written. With 64
    // bytes of room and 14 left, 50 are kept.
    r.out.insert(r.out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(outStep - s.availOut));
    if (r.code != 0) break;
  }
  InflateEnd(&s);
  return r;
}

// The seed is fixed, so a failing case can be repeated exactly. Noise comes from the top bits
// because the low bits of such a generator repeat quickly. Kind 2 makes every fifth group of seven
// bytes noise and fills the rest with 0, 1, 2, mixing literals with matches.
Bytes Sample(std::size_t n, int kind) {
  Bytes b(n);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245 + 12345;
    switch (kind) {
      case 0: b[i] = static_cast<std::uint8_t>(seed >> 24); break;  // noise
      case 1: b[i] = static_cast<std::uint8_t>("the quick brown fox "[i % 20]); break;
      case 2: b[i] = static_cast<std::uint8_t>((i / 7) % 5 == 0 ? seed >> 28 : i % 3); break;
      default: b[i] = 0xAA; break;  // one long run: distance 1
    }
  }
  return b;
}

TEST(Inflate, RoundTripsEveryBlockKindInAnyPieces) {
  struct Case {
    std::size_t size;
    int kind;
    DeflateBlocks blocks;
    std::size_t blockSize, inStep, outStep;
  };
  // One byte in and one out makes the decoder pause and resume at almost any point, inside codes
  // and inside matches. The large sizes run well past the 32 KB window, so it has to wrap. 65535
  // is the most a stored block can hold, its length being 16 bits.
  const Case cases[] = {
      {0, 1, DeflateBlocks::Stored, 65536, 64, 64},
      {0, 1, DeflateBlocks::Fixed, 65536, 64, 64},
      {0, 1, DeflateBlocks::Dynamic, 65536, 64, 64},
      {1000, 0, DeflateBlocks::Stored, 100, 7, 3},
      {100000, 0, DeflateBlocks::Stored, 65535, 0x7FFF, 0x7FFF},
      {5000, 1, DeflateBlocks::Fixed, 65536, 1, 1},
      {5000, 1, DeflateBlocks::Dynamic, 65536, 1, 1},
      {200000, 2, DeflateBlocks::Fixed, 50000, 0x7FFF, 0x7FFF},
      {200000, 2, DeflateBlocks::Dynamic, 30000, 0x7FFF, 0x7FFF},
      {200000, 2, DeflateBlocks::Dynamic, 30000, 13, 1},
      {300000, 3, DeflateBlocks::Dynamic, 65536, 0x7FFF, 0x7FFF},
      {300000, 3, DeflateBlocks::Fixed, 65536, 5, 100},
      {70000, 0, DeflateBlocks::Dynamic, 20000, 0x7FFF, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes kind " << c.kind << " blocks "
                                    << static_cast<int>(c.blocks) << " in " << c.inStep << " out " << c.outStep);
    const Bytes data = Sample(c.size, c.kind);
    const Result r = InflateAll(ZlibCompress(data, c.blocks, c.blockSize), c.inStep, c.outStep);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out == data);
  }
}

TEST(Inflate, ChecksHeaderAndBlocks) {
  struct Case {
    const char* name;
    Bytes stream;
    int code;
  };
  // The header pair read as one number must divide by 31: 0x789C is 31 * 996, and 0x789D leaves 1.
  // 0x8898 and 0x78BB pass that test, so they are refused for their window size and dictionary
  // flag. The first row ends with 1 because the four check bytes are consumed without being
  // compared.
  const Case cases[] = {
      {"empty stored block, wrong check bytes", {0x78, 0x9C, 0x01, 0x00, 0x00, 0xFF, 0xFF, 9, 9, 9, 9}, 1},
      {"not a multiple of 31", {0x78, 0x9D, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 1}, -3},
      {"window bits over 32 KB", {0x88, 0x98, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 1}, -3},
      {"not deflate", {0x77, 0x9C}, -3},
      {"preset dictionary", {0x78, 0xBB, 0, 0, 0, 0}, -3},
      {"stored length without its complement", {0x78, 0x9C, 0x01, 0x05, 0x00, 0x05, 0x00}, -3},
      {"block type 3", {0x78, 0x9C, 0x07, 0x00}, -3},
      // Fixed block: length code 257 then distance 1 with nothing before.
      {"distance before the start", {0x78, 0x9C, 0x03, 0x02, 0x00, 0x00}, -3},
      // Dynamic block declaring 287 literal/length codes.
      {"too many length codes", {0x78, 0x9C, 0xF5, 0x01, 0x00, 0x00}, -3},
      // Dynamic block declaring 31 distance codes.
      {"too many distance codes", {0x78, 0x9C, 0x05, 0x1F, 0x00, 0x00}, -3},
      // Thirteen code-length codes, all of length 4.
      {"incomplete code-length code", {0x78, 0x9C, 0x05, 0x20, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24}, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InflateAll(c.stream, c.stream.size(), 100).code, c.code);
  }
}

TEST(Inflate, AfterTheEndTakesOneByteACall) {
  const Bytes stream = {0x78, 0x9C, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 1, 0xEE, 0xEE};
  ZpInflateState s{};
  ASSERT_EQ(InflateInit(&s), 0);
  std::uint8_t out[16];
  s.nextIn = stream.data();
  // Holds back the two trailing bytes, so the first call ends exactly with the stream.
  s.availIn = 11;
  s.nextOut = out;
  s.availOut = sizeof out;
  EXPECT_EQ(Inflate(&s), 1);
  EXPECT_EQ(s.availIn, 0);
  // nextIn is not set again: the decoder has moved it on to the first held-back byte.
  s.availIn = 2;
  EXPECT_EQ(Inflate(&s), 1);
  EXPECT_EQ(s.availIn, 1);
  EXPECT_EQ(Inflate(&s), 1);
  // Both extra bytes are gone, and a call with no input left answers -5 even though the stream had
  // ended. The total of 13 counts those two bytes as well.
  EXPECT_EQ(Inflate(&s), -5);
  EXPECT_EQ(s.totalIn, 13u);
  EXPECT_EQ(s.totalOut, 0u);
  InflateEnd(&s);
}

TEST(Inflate, RefusesAMissingInputAndFreesItsWindow) {
  const std::size_t before = plat::GlobalBlockCount();
  ZpInflateState s{};
  ASSERT_EQ(InflateInit(&s), 0);
  EXPECT_EQ(plat::GlobalBlockCount(), before + 1);
  // The cleared state has no input pointer. The refusal leaves the window allocated, so InflateEnd
  // is still needed to bring the block count back.
  EXPECT_EQ(Inflate(&s), -2);
  EXPECT_EQ(Inflate(nullptr), -2);
  EXPECT_EQ(InflateEnd(&s), 0);
  EXPECT_EQ(plat::GlobalBlockCount(), before);
}

}  // namespace
