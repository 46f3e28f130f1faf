/*
 * Checks device-independent bitmaps from their memory layout up to the GDI objects built on them.
 * Most tests build a packed block with Packed, wrap it in a KSTDib and read or write pixels
 * through PixelAddress, with y counted from the top so that one expectation serves both row
 * orders. Mask building and the two blend functions are compared pixel by pixel, including padding
 * and clipped edges. The last tests create GDI bitmaps, and there a RecordingApp must exist first,
 * since it collects the errors and supplies the palette.
 */
#include "display/kst_dib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "display/device_context.h"
#include "display/kst_palette.h"
#include "platform/gdi/gdi.h"
#include "platform/system/global_memory.h"
#include "tests/support/recording_app.h"

namespace {

using namespace plat;

// A packed bitmap in word-aligned storage: header, table of `entries`
// colours, rows.
struct Packed {
  // Held as 32-bit words so that the header and colour table can be accessed in place with the
  // alignment they need.
  std::vector<std::uint32_t> words;
  // The exact length of the block. The word storage is rounded up, so its size cannot be used to
  // test a block that is one byte short.
  std::size_t bytes = 0;

  // The number of entries only reserves room for the table; a test that wants a shorter table than
  // the depth implies must also set biClrUsed. Four by two pixels at 8 bits with 256 entries take
  // 40 + 1024 + 4 * 2 = 1072 bytes.
  Packed(int width, int height, int bits, std::size_t entries, std::size_t extra = 0) {
    const std::size_t stride = KSTDib::RowStride(width, bits);
    bytes = 40 + entries * 4 + stride * static_cast<std::size_t>(height < 0 ? -height : height) + extra;
    // Zero filling leaves biClrUsed and biCompression at 0, and makes each colour and pixel black
    // until a test sets it.
    words.assign((bytes + 3) / 4, 0);
    BITMAPINFOHEADER* h = header();
    h->biSize = 40;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bits);
  }
  BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(words.data()); }
  RGBQUAD* table() { return reinterpret_cast<RGBQUAD*>(data() + 40); }
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(words.data()); }
  std::span<std::uint8_t> span() { return {data(), bytes}; }
};

// Reads a pixel value (index or packed little-endian bytes) through
// PixelAddress, y from the top.
std::uint32_t Pixel(const KSTDib& dib, int x, int y) {
  int position = 0;
  const std::uint8_t* p = dib.PixelAddress(x, y, &position);
  // Marks a place outside the picture; no depth below 32 bits can yield this value.
  if (!p) return 0xFFFFFFFFu;
  const int bpp = dib.GetBitCount();
  // The position counts pixels from the low end of the byte. At 4 bits the leftmost pixel has
  // position 1, so the byte is shifted right by 4 and masked with 15.
  if (bpp < 8) return (*p >> (position * bpp)) & ((1u << bpp) - 1);
  std::uint32_t v = 0;
  // The first byte is the lowest, so a 24-bit pixel stored as 03 02 01 reads as 0x010203.
  for (int i = 0; i < bpp / 8; ++i) v |= std::uint32_t(p[i]) << (8 * i);
  return v;
}

void SetPixel(KSTDib& dib, int x, int y, std::uint32_t v) {
  int position = 0;
  std::uint8_t* p = dib.PixelAddress(x, y, &position);
  // A failed ASSERT leaves only this helper, not the test that called it, but it does keep the
  // null pointer from being written through.
  ASSERT_NE(p, nullptr);
  const int bpp = dib.GetBitCount();
  if (bpp < 8) {
    // Covers just this pixel's bits, so its neighbours in the byte survive. At 2 bits and position
    // 3 it is 3 << 6 = 0xC0.
    const unsigned m = ((1u << bpp) - 1) << (position * bpp);
    *p = static_cast<std::uint8_t>((*p & ~m) | ((v << (position * bpp)) & m));
    return;
  }
  for (int i = 0; i < bpp / 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(KSTDibTest, RowStrideRoundsBytesUpToFour) {
  struct Case {
    int width, bits;
    std::size_t stride;
  } cases[] = {{3, 8, 4},  {3, 24, 12}, {3, 1, 4},  {33, 1, 8},  {32, 1, 4}, {5, 4, 4},
               {9, 4, 8},  {3, 16, 8},  {3, 32, 12}, {7, 2, 4}, {17, 2, 8}, {0, 24, 0}};
  // Rows are padded to whole 32-bit words: 33 pixels of 1 bit need 5 bytes and take 8, and 3
  // pixels of 24 bits need 9 and take 12. A width of 0 gives a stride of 0.
  for (const Case& c : cases) {
    EXPECT_EQ(KSTDib::RowStride(c.width, c.bits), c.stride) << c.width << "x" << c.bits;
    Packed p(c.width, 2, c.bits, 0);
    // The rows are passed separately here, so the missing colour table does not matter to the low
    // depths.
    KSTDib dib(p.header(), p.data() + 40);
    EXPECT_EQ(dib.GetStride(), c.stride);
    EXPECT_EQ(dib.GetImageSize(), c.stride * 2);
  }
}

TEST(KSTDibTest, PixelAddressFollowsRowOrderAndBitPlaces) {
  for (int height : {10, -10}) {
    Packed p(16, height, 8, 256);
    KSTDib dib(p.span());
    ASSERT_TRUE(dib.IsValid());
    // The rows follow the 40-byte header and 256 table entries of 4 bytes.
    std::uint8_t* bits = p.data() + 40 + 1024;
    EXPECT_EQ(dib.GetBits(), bits);
    // With a positive height the rows are stored bottom-up, so the top row is the last of ten, at
    // index 9. With a negative height it comes first.
    const std::size_t row0 = height > 0 ? 9 : 0;
    EXPECT_EQ(dib.PixelAddress(0, 0), bits + row0 * 16);
    EXPECT_EQ(dib.PixelAddress(5, 9), bits + (height > 0 ? 0 : 9 * 16) + 5);
    EXPECT_EQ(dib.PixelAddress(16, 0), nullptr);
    EXPECT_EQ(dib.PixelAddress(0, 10), nullptr);
    EXPECT_EQ(dib.PixelAddress(-1, 0), nullptr);
    EXPECT_EQ(dib.PixelAddress(0, -1), nullptr);
  }
  struct Case {
    int bits, x;
    std::size_t offset;
    int position;
  } cases[] = {{1, 0, 0, 7},  {1, 9, 1, 6},  {2, 0, 0, 3},  {2, 6, 1, 1},  {4, 0, 0, 1},  {4, 3, 1, 0},
               {8, 3, 3, 0},  {16, 3, 6, 0}, {24, 3, 9, 0}, {32, 3, 12, 0}};
  // Within a byte the leftmost pixel sits in the highest bits. Pixel 9 at 1 bit is in byte 1 at
  // position 7 - 1 = 6, and pixel 6 at 2 bits is in byte 1 at position 3 - 2 = 1. From 8 bits up
  // the position is 0.
  for (const Case& c : cases) {
    Packed p(16, -1, c.bits, c.bits <= 8 ? 1u << c.bits : 0);
    KSTDib dib(p.span());
    // Starts at -1 so that an expected 0 proves the call wrote it.
    int position = -1;
    EXPECT_EQ(dib.PixelAddress(c.x, 0, &position), dib.GetBits() + c.offset) << c.bits << " " << c.x;
    EXPECT_EQ(position, c.position) << c.bits << " " << c.x;
  }
  KSTDib empty;
  EXPECT_EQ(empty.PixelAddress(0, 0), nullptr);
}

TEST(KSTDibTest, AttachChecksTheHeaderAgainstTheBytes) {
  // biClrUsed sets the table length, also above 8 bits.
  Packed used(4, 2, 8, 3);
  used.header()->biClrUsed = 3;
  KSTDib a(used.span());
  ASSERT_TRUE(a.IsValid());
  // Three entries of 4 bytes, not the 256 that the depth would allow, stand between header and
  // rows.
  EXPECT_EQ(a.GetBits(), used.data() + 40 + 12);
  EXPECT_EQ(a.GetColourCount(), 3u);
  EXPECT_FALSE(a.IsOwned());

  Packed truecolour(4, 2, 24, 2);
  truecolour.header()->biClrUsed = 2;
  // A 24-bit picture needs no table, but the two entries announced must still be skipped: 40 + 2 *
  // 4 = 48.
  EXPECT_EQ(KSTDib(truecolour.span()).GetBits(), truecolour.data() + 48);

  Packed whole(4, 2, 8, 256);
  EXPECT_TRUE(KSTDib(whole.span()).IsValid());
  // One byte less than the last row needs, then a block shorter than the header itself.
  EXPECT_FALSE(KSTDib(whole.span().first(whole.bytes - 1)).IsValid());
  EXPECT_FALSE(KSTDib(whole.span().first(39)).IsValid());

  struct Bad {
    const char* what;
    LONG width, height;
    WORD bits;
    DWORD used;
  } bad[] = {{"colour count past the block", 4, 2, 8, 0xFFFFFFFFu},
             {"negative width", -4, 2, 8, 0},
             {"lowest height", 4, LONG(INT32_MIN), 8, 0},
             {"depth 3", 4, 2, 3, 0},
             {"rows past the block", 0x7FFFFFFF, 0x7FFFFFFF, 32, 0}};
  // Each case spoils the header of an otherwise good 1072-byte block. The lowest 32-bit height has
  // no positive counterpart, so its row count cannot be found by plain negation, and a huge colour
  // count must not push the rows past the block.
  for (const Bad& b : bad) {
    Packed p(4, 2, 8, 256);
    p.header()->biWidth = b.width;
    p.header()->biHeight = b.height;
    p.header()->biBitCount = b.bits;
    p.header()->biClrUsed = b.used;
    KSTDib dib;
    EXPECT_FALSE(dib.Attach(p.span())) << b.what;
    EXPECT_FALSE(dib.IsValid()) << b.what;
  }
}

TEST(KSTDibTest, AllocatingConstructorCopiesHeaderAndTable) {
  Packed p(3, -2, 4, 16);
  p.header()->biClrUsed = 2;
  p.table()[0] = {1, 2, 3, 0};
  p.table()[1] = {4, 5, 6, 0};
  p.table()[2] = {7, 7, 7, 0};  // not part of the caller's table
  // The new block has room for all 16 colours of the depth, but only the two that biClrUsed
  // announces are copied. That is why the rows start after 16 entries and entry 2 reads as black
  // even though the source bytes there hold 7.
  KSTDib dib(p.header());
  ASSERT_TRUE(dib.IsValid());
  EXPECT_TRUE(dib.IsOwned());
  EXPECT_EQ(dib.GetHeader()->biHeight, -2);
  EXPECT_EQ(dib.GetBits(), reinterpret_cast<std::uint8_t*>(dib.GetHeader()) + 40 + 16 * 4);
  // An RGBQUAD stores blue, green, red, so {4, 5, 6} has red 6.
  EXPECT_EQ(dib.GetColours()[1].rgbRed, 6);
  EXPECT_EQ(dib.GetColours()[2].rgbRed, 0);
  for (std::uint8_t b : dib.GetRows()) EXPECT_EQ(b, 0);

  BITMAPINFOHEADER huge{};
  huge.biSize = 40;
  huge.biWidth = 100000;
  huge.biHeight = 100000;
  huge.biBitCount = 32;
  // The rows would take 400000 * 100000 bytes, 40 billion, and even as a 1-bit mask 12500 *
  // 100000, 1.25 billion. Both must end in an invalid bitmap.
  EXPECT_FALSE(KSTDib(&huge).IsValid());
  EXPECT_FALSE(KSTDib(&huge, KSTDib::kMask).IsValid());
}

TEST(KSTDibTest, CopyToGlobalWritesBottomUpWithAFullTable) {
  // Both row orders must lead to the same bottom-up block.
  for (int height : {3, -3}) {
    Packed p(3, height, 8, 2);
    p.header()->biClrUsed = 2;
    p.table()[1] = {10, 20, 30, 0};
    KSTDib source(p.span());
    ASSERT_TRUE(source.IsValid());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) SetPixel(source, x, y, std::uint32_t(y * 3 + x));

    HGLOBAL block = source.CopyToGlobal();
    ASSERT_TRUE(block);
    // Header, 256 colours, and three rows of 3 pixels padded to 4 bytes each. The source has only
    // two colours, but the copy has the full table.
    ASSERT_EQ(GlobalSize(block), 40u + 256 * 4 + 12);
    auto* out = static_cast<std::uint8_t*>(GlobalLock(block));
    // This bitmap refers to the locked memory directly, so it may be used only until GlobalUnlock
    // below.
    KSTDib copy(std::span<std::uint8_t>(out, GlobalSize(block)));
    ASSERT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetHeader()->biHeight, 3);
    // Zero stands for the full table of the depth, which matches the 256 entries written.
    EXPECT_EQ(copy.GetHeader()->biClrUsed, 0u);
    EXPECT_EQ(copy.GetColourCount(), 256u);
    EXPECT_EQ(copy.GetColours()[1].rgbRed, 30);
    EXPECT_EQ(copy.GetBits(), out + 40 + 1024);
    // The first row in memory is the picture's bottom row.
    EXPECT_EQ(copy.GetBits()[0], 6);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel(copy, x, y), std::uint32_t(y * 3 + x));
    GlobalUnlock(block);
    GlobalFree(block);
  }
  // An empty bitmap gives a null handle, so callers have to test the result before locking it.
  EXPECT_FALSE(KSTDib().CopyToGlobal());
}

TEST(KSTDibTest, MakeBottomUpKeepsThePicture) {
  // Odd and even counts are both needed: when rows trade places, the middle one of an odd count
  // has no partner.
  for (int rows : {1, 2, 3, 4}) {
    for (int height : {rows, -rows}) {
      Packed p(2, height, 24, 0);
      KSTDib dib(p.span());
      // Gives each pixel its own value with three different bytes, so a swapped row, column or
      // byte would show. The largest, 8 * 0x010203, still fits 24 bits.
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 2; ++x) SetPixel(dib, x, y, std::uint32_t(0x010203 * (y * 2 + x + 1)));
      // A copy of the rows as stored. A picture that is already bottom-up must come out byte for
      // byte the same, not just look the same.
      const std::vector<std::uint8_t> before(dib.GetRows().begin(), dib.GetRows().end());
      dib.MakeBottomUp();
      EXPECT_EQ(dib.GetHeader()->biHeight, rows);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(Pixel(dib, x, y), std::uint32_t(0x010203 * (y * 2 + x + 1)));
      if (height > 0) {
        EXPECT_TRUE(std::equal(before.begin(), before.end(), dib.GetRows().begin()));
      }
    }
  }
}

TEST(KSTDibTest, CopyBitsFromNeedsTheSameImageSize) {
  // The first two have images of 8 bytes and the third has 12, which is what makes the copy into
  // it fail and leave its rows alone.
  Packed a(4, 2, 8, 256), b(4, 2, 8, 256), c(4, 3, 8, 256);
  KSTDib from(a.span()), to(b.span()), other(c.span());
  std::memset(from.GetBits(), 0x5A, from.GetImageSize());
  EXPECT_TRUE(to.CopyBitsFrom(from));
  // Index 7 is the last byte of the image, so the whole of it was copied.
  EXPECT_EQ(to.GetBits()[7], 0x5A);
  EXPECT_FALSE(other.CopyBitsFrom(from));
  EXPECT_EQ(other.GetBits()[0], 0);
  EXPECT_FALSE(to.CopyBitsFrom(KSTDib()));
}

TEST(KSTDibTest, MaskFormFollowsTheSource) {
  Packed p(10, -3, 24, 0);
  // Only the size and the signed height come from the source; depth, colours and row layout are
  // those of a 1-bit picture. Keeping the sign gives the mask the same row order as its source.
  KSTDib mask(p.header(), KSTDib::kMask);
  ASSERT_TRUE(mask.IsValid());
  const BITMAPINFOHEADER& h = *mask.GetHeader();
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 10);
  EXPECT_EQ(h.biHeight, -3);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 1);
  EXPECT_EQ(h.biCompression, 0u);
  EXPECT_EQ(h.biSizeImage, 0u);
  EXPECT_EQ(h.biClrUsed, 0u);
  EXPECT_EQ(mask.GetColours()[0].rgbRed, 0);
  EXPECT_EQ(mask.GetColours()[1].rgbRed, 255);
  EXPECT_EQ(mask.GetColours()[1].rgbGreen, 255);
  EXPECT_EQ(mask.GetColours()[1].rgbBlue, 255);
  // Ten pixels need 2 bytes, padded to 4.
  EXPECT_EQ(mask.GetStride(), 4u);
  // A new mask is all 0, which means transparent throughout until BuildMask runs.
  for (std::uint8_t b : mask.GetRows()) EXPECT_EQ(b, 0);

  // One 32-bit word for each of the three mask rows. The height is negative, so the first word is
  // the top row.
  std::uint32_t bits[3] = {0xFFFFFFFFu, 0, 0};
  KSTDib borrowed(p.header(), bits, KSTDib::kMask);
  // True although the rows belong to the caller's array, so IsOwned does not tell who holds the
  // rows. The array has to outlive the bitmap.
  EXPECT_TRUE(borrowed.IsOwned());
  EXPECT_EQ(borrowed.GetBits(), reinterpret_cast<std::uint8_t*>(bits));
  EXPECT_EQ(borrowed.GetHeader()->biBitCount, 1);
  EXPECT_EQ(Pixel(borrowed, 9, 0), 1u);
  EXPECT_FALSE(KSTDib(p.header(), nullptr, KSTDib::kMask).IsValid());
  EXPECT_FALSE(KSTDib(nullptr, bits, KSTDib::kMask).IsValid());
}

// Mask building: a 9 x 2 picture whose pixels are given as values of its
// depth, row 0 on top; the mask is compared pixel by pixel.
struct MaskCase {
  const char* what;
  int bits;
  // With 0x1000000 added, the low bits are a table index; otherwise the value is a colour to
  // compare with.
  std::uint32_t transparency;
  // Raw pixel values as SetPixel stores them. At 24 and 32 bits blue is the lowest byte, the
  // reverse of a COLORREF, so RGB(1, 2, 3) matches the pixel 0x010203.
  std::uint32_t pixels[2][9];
  // The expected mask bit: 0 where the pixel matches the transparent value, 1 elsewhere.
  int opaque[2][9];
};

TEST(KSTDibTest, BuildMaskMarksMatchingPixelsTransparent) {
  // A colour given for an indexed picture matches every entry that holds it. At 16 bits a 5-bit
  // channel of 31 stands for 31 * 8 = 248, so 248 matches while 255 matches no pixel at all. The
  // 2-bit case expects the mask to stay as it was created, all 0.
  const MaskCase cases[] = {
      {"1-bit index", 1, 0x1000000 | 1, {{1, 0, 1, 1, 0, 0, 0, 1, 1}, {0, 1, 0, 0, 0, 0, 0, 0, 1}},
       {{0, 1, 0, 0, 1, 1, 1, 0, 0}, {1, 0, 1, 1, 1, 1, 1, 1, 0}}},
      {"1-bit colour", 1, RGB(255, 255, 255), {{1, 0, 1, 1, 0, 0, 0, 1, 1}, {0, 1, 0, 0, 0, 0, 0, 0, 1}},
       {{0, 1, 0, 0, 1, 1, 1, 0, 0}, {1, 0, 1, 1, 1, 1, 1, 1, 0}}},
      {"4-bit index", 4, 0x1000000 | 7, {{7, 1, 7, 15, 0, 7, 7, 2, 7}, {0, 0, 0, 0, 0, 0, 0, 0, 7}},
       {{0, 1, 0, 1, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 0}}},
      // Table entries 3 and 12 both hold the colour.
      {"4-bit colour", 4, RGB(30, 20, 10), {{3, 12, 4, 3, 0, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0, 0, 0, 3}},
       {{0, 0, 1, 0, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1, 0}}},
      {"8-bit index", 8, 0x1000000 | 7, {{7, 1, 7, 255, 0, 7, 7, 2, 7}, {0, 0, 0, 0, 0, 0, 0, 0, 7}},
       {{0, 1, 0, 1, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 0}}},
      {"8-bit colour", 8, RGB(30, 20, 10), {{3, 12, 4, 3, 0, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0, 0, 0, 3}},
       {{0, 0, 1, 0, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1, 0}}},
      // (31, 0, 31) in 5-5-5 is 0x7C1F.
      {"16-bit key", 16, RGB(248, 0, 248), {{0x7C1F, 0x7C1E, 0, 0x7C1F, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0x7C1F}},
       {{0, 1, 1, 0, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 0}}},
      {"16-bit off the grid", 16, RGB(255, 0, 255), {{0x7C1F, 0x7C1F, 0x7C1F, 0x7C1F, 0x7C1F, 0x7C1F, 0x7C1F, 0x7C1F, 0x7C1F},
                                                     {0, 0, 0, 0, 0, 0, 0, 0, 0}},
       {{1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}}},
      {"24-bit", 24, RGB(255, 0, 255), {{0xFF00FF, 0xFE00FF, 0, 0xFF00FF, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF00FF}},
       {{0, 1, 1, 0, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 0}}},
      // The fourth byte is not compared.
      {"32-bit", 32, RGB(1, 2, 3), {{0x00010203, 0x77010203, 0x00010204, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0x00010203}},
       {{0, 0, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 0}}},
      {"2-bit is left alone", 2, 0x1000000 | 0, {{0, 1, 2, 3, 0, 1, 2, 3, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
       {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}}},
  };
  // Nine pixels make each 1-bit mask row run into a second byte.
  for (const MaskCase& c : cases) {
    for (int height : {2, -2}) {
      const std::size_t entries = c.bits <= 8 ? 1u << c.bits : 0;
      Packed p(9, height, c.bits, entries);
      if (entries) {
        // White in entry 1 is what the 1-bit colour case looks for.
        p.table()[1] = {255, 255, 255, 0};
        // Stored as blue 10, green 20, red 30, which is RGB(30, 20, 10) in the cases above.
        if (entries > 12) p.table()[3] = p.table()[12] = {10, 20, 30, 0};
      }
      KSTDib source(p.span());
      ASSERT_TRUE(source.IsValid());
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x) SetPixel(source, x, y, c.pixels[y][x]);
      KSTDib mask(source.GetHeader(), KSTDib::kMask);
      mask.BuildMask(source, c.transparency);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x)
          EXPECT_EQ(Pixel(mask, x, y), std::uint32_t(c.opaque[y][x])) << c.what << " h=" << height << " " << x << "," << y;
      // Padding past the last pixel stays clear.
      const std::uint8_t* row = mask.PixelAddress(8, 0);
      // Pixel 8 is the top bit of the second byte, so the other seven bits are padding.
      EXPECT_EQ(row[0] & 0x7F, 0) << c.what;
    }
  }
}

// The block is 40 + 8 + 4 = 52 bytes long, while entry 200 would lie at byte 40 + 800. The index
// must be checked against the table length before the colour is fetched, and the pixel then counts
// as opaque.
TEST(KSTDibTest, BuildMaskIndexPastTheTableNeverMatches) {
  Packed p(3, 1, 8, 2);
  p.header()->biClrUsed = 2;  // entries 0 and 1 only; the rows follow them
  KSTDib source(p.span());
  ASSERT_TRUE(source.IsValid());
  SetPixel(source, 0, 0, 0);
  SetPixel(source, 1, 0, 200);
  SetPixel(source, 2, 0, 1);
  KSTDib mask(source.GetHeader(), KSTDib::kMask);
  mask.BuildMask(source, RGB(0, 0, 0));
  EXPECT_EQ(Pixel(mask, 0, 0), 0u);
  EXPECT_EQ(Pixel(mask, 1, 0), 1u);
  EXPECT_EQ(Pixel(mask, 2, 0), 0u);  // entry 1 is black too
}

TEST(KSTDibTest, BuildMaskNeedsAMaskOfTheSourceSize) {
  Packed p(3, 2, 24, 0), q(4, 2, 24, 0);
  KSTDib source(p.span());
  KSTDib wrong(q.header(), KSTDib::kMask);
  // The source is black and the key is not, so a mask that was built would be all 1. Rows still at
  // 0 show that nothing was written for the wrong width.
  wrong.BuildMask(source, RGB(1, 1, 1));
  for (std::uint8_t b : wrong.GetRows()) EXPECT_EQ(b, 0);
  // Opposite row orders still mask the same picture rows.
  Packed flipped(3, -2, 24, 0);
  KSTDib topDown(flipped.span());
  SetPixel(topDown, 0, 0, 0x010101);
  KSTDib mask(p.header(), KSTDib::kMask);  // bottom-up
  // The source stores its top row first and the mask stores it last. Copying in memory order would
  // put the transparent pixel in row 1.
  mask.BuildMask(topDown, RGB(1, 1, 1));
  EXPECT_EQ(Pixel(mask, 0, 0), 0u);
  EXPECT_EQ(Pixel(mask, 0, 1), 1u);
}

// A 24-bit top-down buffer of width x height pixels filled with one value.
std::vector<std::uint8_t> Buffer(int width, int height, std::uint8_t value) {
  // Rows are padded to 4 bytes as in a bitmap: 5 pixels take 15 bytes and occupy 16.
  return std::vector<std::uint8_t>(static_cast<std::size_t>((width * 3 + 3) / 4 * 4) * height, value);
}

// Gives the blue byte of a pixel, with no range check. At width 5, pixel (1, 1) is at 16 + 3 = 19.
std::uint8_t* At(std::vector<std::uint8_t>& buffer, int width, int x, int y) {
  return buffer.data() + static_cast<std::size_t>(y) * ((width * 3 + 3) / 4 * 4) + x * 3;
}

TEST(KSTDibTest, BlendColourRectWeightsColourAndPixel) {
  struct Case {
    int level;
    COLORREF colour;
    std::uint8_t pixel;
    std::uint8_t blue, green, red;
  } cases[] = {
      {0, RGB(255, 255, 255), 200, 199, 199, 199},   // (255 * 200) / 256
      {0, RGB(0, 0, 0), 1, 0, 0, 0},
      {255, RGB(10, 128, 255), 77, 254, 127, 9},     // (255 * colour) / 256
      {128, RGB(100, 50, 0), 200, 99, 124, 149},     // 128c/256 + 127*200/256
      {300, RGB(10, 128, 255), 77, 254, 127, 9},     // clamped to 255
      {-5, RGB(255, 255, 255), 200, 199, 199, 199},  // clamped to 0
  };
  for (const Case& c : cases) {
    auto buffer = Buffer(5, 4, c.pixel);
    // After the colour come the left and top of the rectangle, the buffer's width in pixels, then
    // the rectangle's width and height. The weights are level and 255 - level but the divisor is
    // 256, so even level 0 changes the pixel: 200 becomes 199.
    EXPECT_EQ(KSTBlendColourRect(buffer, c.colour, 1, 1, 5, 3, 2, c.level), 1);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        const std::uint8_t* p = At(buffer, 5, x, y);
        const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
        EXPECT_EQ(p[0], inside ? c.blue : c.pixel) << c.level << " " << x << "," << y;
        EXPECT_EQ(p[1], inside ? c.green : c.pixel);
        EXPECT_EQ(p[2], inside ? c.red : c.pixel);
      }
    // Row padding is never touched.
    EXPECT_EQ(buffer[15], c.pixel);
  }
}

TEST(KSTDibTest, BlendColourRectStaysInsideTheBuffer) {
  auto buffer = Buffer(3, 2, 100);
  // The rectangle covers x from -2 to 8 and y from -1 to 9, so clipping leaves the whole picture.
  // Level 255 gives the old pixel no weight, and black comes out as exactly 0.
  KSTBlendColourRect(buffer, RGB(0, 0, 0), -2, -1, 3, 10, 10, 255);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(At(buffer, 3, x, y)[0], 0);
  EXPECT_EQ(buffer[9], 100);  // padding
  auto small = Buffer(3, 2, 100);
  // Twelve bytes are one row of 3 pixels with padding; the height passed in says 2, but the span
  // decides how far writing may go.
  KSTBlendColourRect(std::span<std::uint8_t>(small).first(12), RGB(0, 0, 0), 0, 0, 3, 3, 2, 255);
  EXPECT_EQ(At(small, 3, 0, 1)[0], 100);  // the second row is not in the span
  // The start plus the size does not fit a 32-bit int, so the far edge cannot be computed with a
  // plain int sum. No pixel may change.
  KSTBlendColourRect(small, RGB(0, 0, 0), 0x7FFFFFFF, 0x7FFFFFFF, 3, 0x7FFFFFFF, 0x7FFFFFFF, 255);
  EXPECT_EQ(At(small, 3, 2, 1)[0], 100);
}

TEST(KSTDibTest, BlendColourMaskedTakesBitsMostSignificantFirst) {
  // Mask 16 wide, 2 rows of 4 bytes. Row 0: bit 4 of byte 0 (pixel 3) and
  // pixel 5; row 1: pixel 9.
  std::uint8_t mask[8] = {0x14, 0x00, 0, 0, 0x00, 0x40, 0, 0};
  auto buffer = Buffer(4, 2, 200);
  // Pixel (0, 0) goes with mask pixel (3, 0).
  EXPECT_EQ(KSTBlendColourMasked(mask, 16, 3, 0, RGB(0, 0, 0), 4, 0, 0, 4, 2, buffer, 0), 1);
  // Buffer pixels 0 to 3 go with mask pixels 3 to 6, of which 3 and 5 are set. Black at level 0
  // turns a chosen 200 into 199, so one step is enough to tell chosen pixels from the others.
  EXPECT_EQ(At(buffer, 4, 0, 0)[0], 199);
  EXPECT_EQ(At(buffer, 4, 1, 0)[0], 200);
  EXPECT_EQ(At(buffer, 4, 2, 0)[2], 199);
  EXPECT_EQ(At(buffer, 4, 3, 0)[1], 200);
  EXPECT_EQ(At(buffer, 4, 0, 1)[0], 200);
  EXPECT_EQ(At(buffer, 4, 3, 1)[0], 200);

  // Mask x 6: pixel 3 of the row reads mask pixel 9 of row 1.
  auto second = Buffer(4, 2, 200);
  KSTBlendColourMasked(mask, 16, 6, 0, RGB(255, 255, 255), 4, 0, 0, 4, 2, second, 255);
  // Here the pixels go with mask pixels 6 to 9, so only the last one in row 1 is chosen; 255 * 255
  // / 256 = 254.
  EXPECT_EQ(At(second, 4, 3, 1)[0], 254);
  EXPECT_EQ(At(second, 4, 2, 1)[0], 200);
  EXPECT_EQ(At(second, 4, 3, 0)[0], 200);
}

TEST(KSTDibTest, BlendColourMaskedStaysInsideMaskAndBuffer) {
  // All bits are set, also those past the width of 6 passed below, so only the width and the row
  // count can keep a pixel from being blended.
  std::uint8_t mask[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // one row of 32
  auto buffer = Buffer(4, 3, 100);
  // Rows past the mask's one row and pixels past its width are left.
  KSTBlendColourMasked(mask, 6, 2, 0, RGB(0, 0, 0), 4, 0, 0, 4, 3, buffer, 255);
  EXPECT_EQ(At(buffer, 4, 0, 0)[0], 0);
  EXPECT_EQ(At(buffer, 4, 3, 0)[0], 0);  // mask pixel 5
  EXPECT_EQ(At(buffer, 4, 0, 1)[0], 100);
  auto narrow = Buffer(4, 1, 100);
  KSTBlendColourMasked(mask, 6, 4, 0, RGB(0, 0, 0), 4, 0, 0, 4, 1, narrow, 255);
  EXPECT_EQ(At(narrow, 4, 1, 0)[0], 0);    // mask pixel 5
  EXPECT_EQ(At(narrow, 4, 2, 0)[0], 100);  // mask pixel 6 is past the width
  // Rectangle and mask both start before their first pixel. Buffer row 0 goes with mask row -1, so
  // nothing in the only row may be blended.
  KSTBlendColourMasked(mask, 6, -3, -1, RGB(0, 0, 0), 4, -1, 0, 9, 9, narrow, 255);
  EXPECT_EQ(At(narrow, 4, 2, 0)[0], 100);
}

TEST(KSTDibTest, MaskBitmapContextDrawsWhite) {
  kst_test::RecordingApp app;
  KSTMaskBitmap mask(8, 4);
  ASSERT_TRUE(mask.IsValid());
  KSTDeviceContext& dc = mask.GetDeviceContext();
  // The context is kept and returned again by later calls, not made anew.
  EXPECT_EQ(&dc, &mask.GetDeviceContext());
  // A mask context has only a mask DC and no target, so just the mask drawing calls reach the
  // bitmap.
  EXPECT_FALSE(dc.GetTarget());
  EXPECT_EQ(dc.GetMaskDC(), mask.GetDC());
  // This mode drops rows and columns when shrinking, where the GDI default would combine them.
  EXPECT_EQ(GetStretchBltMode(mask.GetDC()), COLORONCOLOR);
  dc.FillMaskBlack(KSTRect(0, 0, 8, 4));
  // The right and bottom edges are outside the filled area; pixel (2, 1) is its first corner and
  // (1, 1) lies just to the left.
  dc.FillMaskWhite(KSTRect(2, 1, 4, 3));
  EXPECT_EQ(GetPixel(mask.GetDC(), 2, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mask.GetDC(), 1, 1), RGB(0, 0, 0));
  EXPECT_TRUE(app.windowErrors.empty());
}

TEST(KSTDibTest, OffscreenBitmapFollowsItsReference) {
  kst_test::RecordingApp app;
  {
    // With a null reference the bitmap takes the depth of the screen.
    KSTOffscreenBitmap screen(HDC(), 5, 3);
    ASSERT_TRUE(screen.IsValid());
    BITMAP info{};
    GetObject(screen.GetBitmap(), sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 5);
    EXPECT_EQ(info.bmBitsPixel, GetScreenFormat().bitsPerPixel);
    EXPECT_EQ(screen.GetDeviceContext().GetTarget(), screen.GetDC());
  }
  {
    HDC memory = CreateCompatibleDC(HDC());  // holds a 1-bit bitmap
    // The bitmap follows the depth of what the reference DC currently holds, not that of the
    // screen.
    KSTOffscreenBitmap mono(memory, 5, 3);
    BITMAP info{};
    GetObject(mono.GetBitmap(), sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 1);
    DeleteDC(memory);
  }
  // Read before the failing case below, so that any error found here comes from the two good
  // bitmaps.
  EXPECT_TRUE(app.windowErrors.empty());
  {
    KSTOffscreenBitmap broken(HDC(), -1, 0x7FFFFFFF);
    EXPECT_FALSE(broken.IsValid());
    // A failed bitmap still hands out a context, and drawing on it must do nothing, so callers
    // need not test for failure before each call.
    broken.GetDeviceContext().DrawLine(0, 0, 3, 3);  // harmless
  }
  // Must stop the test when the list is empty, since front() would then be undefined.
  ASSERT_FALSE(app.windowErrors.empty());
  EXPECT_EQ(app.windowErrors.front(), 9);
}

TEST(KSTDibTest, DIBSectionTables) {
  kst_test::RecordingApp app;
  std::vector<RGBQUAD> colours(4);
  colours[2] = {1, 2, 3, 0};
  KSTPalette palette(colours.data(), 4);
  {
    // The fourth argument asks for top-down rows, which shows as the negative height below.
    ZpDIBSection section(6, 2, 8, true, &palette);
    ASSERT_TRUE(section.IsValid());
    ASSERT_NE(section.GetBits(), nullptr);
    EXPECT_EQ(section.GetInfo()->bmiHeader.biHeight, -2);
    EXPECT_EQ(section.GetInfo()->bmiColors[2].rgbRed, 3);
    EXPECT_EQ(section.GetDeviceContext().GetTarget(), section.GetDC());
  }
  {
    colours[2] = {9, 9, 9, 0};
    KSTPalette publication(colours.data(), 4);
    // With no palette passed in, the section takes its colours from the app's palette.
    app.palette = &publication;
    ZpDIBSection fromApp(6, 2, 8, false, nullptr);
    EXPECT_EQ(fromApp.GetInfo()->bmiHeader.biHeight, 2);
    EXPECT_EQ(fromApp.GetInfo()->bmiColors[2].rgbRed, 9);
    // Cleared before the local palette goes out of scope, or the app would keep a pointer to a
    // dead object.
    app.palette = nullptr;
  }
  {
    // At 1 bit the table is black and white, although neither the caller nor the app supplies a
    // palette.
    ZpDIBSection mono(9, 1, 1, false, nullptr);
    EXPECT_EQ(mono.GetInfo()->bmiColors[0].rgbRed, 0);
    EXPECT_EQ(mono.GetInfo()->bmiColors[1].rgbBlue, 255);
    // A 24-bit section stores colours directly in its pixels, so it can be made without a palette.
    ZpDIBSection deep(9, 1, 24, false, nullptr);
    EXPECT_TRUE(deep.IsValid());
  }
  EXPECT_TRUE(app.windowErrors.empty());
}

}  // namespace
