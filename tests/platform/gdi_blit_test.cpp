// Copies: every ternary raster operation against its truth table at every
// depth, mono/colour conversion, stretching, mirroring, clipping, overlap.

#include <gtest/gtest.h>

#include <random>

#include "tests/platform/gdi_test_util.h"

using namespace plat;
using namespace gdi_test;

namespace {

// A packed DIB of the canvas's format whose bytes are all `fill`, as a
// pattern brush: the pattern's raw bits reach the operation unchanged.
HBRUSH RawPatternBrush(const Info& info, BYTE fill) {
  int bpp = info.bmiHeader.biBitCount;
  // Up to 8 bits the table has 2^bpp entries of four bytes, so 8 bits give 4 << 8 = 1024 bytes.
  // Deeper formats carry no table here.
  int tableBytes = bpp <= 8 ? (4 << bpp) : 0;
  // Rows of eight pixels are rounded up to whole 32-bit units: 4 bytes at 1 bit, 24 bytes at 24
  // bits.
  int stride = ((8 * bpp + 31) / 32) * 4;
  // The whole block is filled first and the header and table are then written over its front,
  // which leaves the eight pixel rows holding the fill byte.
  std::vector<BYTE> packed(sizeof(BITMAPINFOHEADER) + tableBytes + stride * 8, fill);
  BITMAPINFOHEADER h = info.bmiHeader;
  h.biWidth = 8;
  h.biHeight = 8;
  std::memcpy(packed.data(), &h, sizeof h);
  // The pattern shares the canvas's colour table, so an index means the same colour in both.
  std::memcpy(packed.data() + sizeof h, info.bmiColors, tableBytes);
  return CreateDIBPatternBrushPt(packed, DIB_RGB_COLORS);
}

class RopTruthTable : public ::testing::TestWithParam<int> {};

TEST_P(RopTruthTable, EveryOperationGivesItsIndexOnPatternSourceDestinationBytes) {
  // P = 0xF0, S = 0xCC, D = 0xAA in every byte: bit k of the result then
  // holds the operation's truth table at (P, S, D) = bits of k.
  const int bpp = GetParam();
  Canvas dst(16, 4, bpp), src(16, 4, bpp);
  HBRUSH brush = RawPatternBrush(dst.info(), 0xF0);
  ASSERT_TRUE(brush);
  HGDIOBJ old = SelectObject(dst.dc(), brush);
  src.FillBytes(0xCC);
  // Sixteen pixels fill whole bytes at each tested depth, 2 at 1 bit and 64 at 32 bits, so no
  // padding bits enter the comparison.
  const int bytes = 16 * bpp / 8;
  // For example, P AND S is 0xF0 & 0xCC = 0xC0, so operation 0xC0 must leave 0xC0 in each byte it
  // writes.
  for (int rop = 0; rop < 256; ++rop) {
    // Reset on each pass, because many operations read the destination and would otherwise work on
    // the previous result.
    dst.FillBytes(0xAA);
    // The operation's index sits in bits 16 to 23 of the code. Only rows 1 and 2 are written, so
    // rows 0 and 3 must still hold 0xAA.
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 1, 16, 2, src.dc(), 0, 0, static_cast<DWORD>(rop) << 16));
    for (int y = 0; y < 4; ++y) {
      BYTE expect = (y == 1 || y == 2) ? static_cast<BYTE>(rop) : 0xAA;
      for (int i = 0; i < bytes; ++i)
        ASSERT_EQ(dst.Row(y)[i], expect) << "rop " << rop << " row " << y << " byte " << i;
    }
  }
  // The brush has to leave the context before it is deleted, since deleting a selected object is
  // put off until it is deselected.
  SelectObject(dst.dc(), old);
  DeleteObject(brush);
}

INSTANTIATE_TEST_SUITE_P(Depths, RopTruthTable, ::testing::Values(1, 4, 8, 16, 24, 32));

TEST(Blit, MonoSourceTakesTextAndBackgroundColoursOfTheDestination) {
  // Row 0 of the mono bitmap: 1010 0000 ...
  const BYTE bits[2 * 2] = {0xA0, 0x00, 0xFF, 0x00};
  // Rows given to CreateBitmap are padded to 16 bits, so four pixels still take two bytes and the
  // second row starts at 0xFF.
  HBITMAP mono = CreateBitmap(4, 2, 1, 1, bits);
  HDC mdc = CreateCompatibleDC(HDC{});
  HGDIOBJ old = SelectObject(mdc, mono);
  Canvas c(4, 2);
  // Both colours are set on the destination context, because a mono source has none of its own: 0
  // bits take the text colour and 1 bits the background colour.
  SetTextColor(c.dc(), RGB(255, 0, 0));
  SetBkColor(c.dc(), RGB(0, 0, 255));
  ASSERT_TRUE(BitBlt(c.dc(), 0, 0, 4, 2, mdc, 0, 0, SRCCOPY));
  const std::uint32_t fg = Px(RGB(255, 0, 0)), bg = Px(RGB(0, 0, 255));
  EXPECT_EQ(c.At(0, 0), bg);
  EXPECT_EQ(c.At(1, 0), fg);
  EXPECT_EQ(c.At(2, 0), bg);
  EXPECT_EQ(c.At(3, 0), fg);
  // The second row is 0xFF, so its four pixels are 1 bits and come out in the background colour.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(c.At(x, 1), bg);
  SelectObject(mdc, old);
  DeleteObject(mono);
  DeleteDC(mdc);
}

TEST(Blit, ColourToMonoSetsPixelsMatchingTheSourceBackground) {
  Canvas src(8, 1);
  src.Fill(Px(RGB(10, 20, 30)));
  // One step of blue away from the background colour, which shows that the match must be exact.
  std::uint32_t other = Px(RGB(10, 20, 31));
  std::memcpy(src.Row(0) + 4 * 2, &other, 4);
  // The colour that turns into 1 bits is the background colour of the source context, here the
  // opposite side from mono to colour.
  SetBkColor(src.dc(), RGB(10, 20, 30));
  HBITMAP mono = CreateBitmap(8, 1, 1, 1, nullptr);
  HDC mdc = CreateCompatibleDC(HDC{});
  HGDIOBJ old = SelectObject(mdc, mono);
  ASSERT_TRUE(BitBlt(mdc, 0, 0, 8, 1, src.dc(), 0, 0, SRCCOPY));
  // Eight mono pixels fill one byte, but the row is padded to 16 bits, so two bytes are fetched.
  BYTE out[2] = {};
  ASSERT_EQ(GetBitmapBits(mono, 2, out), 2);
  EXPECT_EQ(out[0], 0xDF);  // every pixel but x = 2
  SelectObject(mdc, old);
  DeleteObject(mono);
  DeleteDC(mdc);
}

TEST(Blit, OneBitDibDrawnThroughStretchDIBitsUsesItsColourTable) {
  Info info = MakeInfo(8, 1, 1);
  // Table entries are in blue, green, red order, so the second value is green.
  info.bmiColors[0] = {0, 255, 0, 0};    // green
  info.bmiColors[1] = {0, 255, 255, 0};  // yellow
  // The high bit is the leftmost pixel: 0x0F gives four pixels of index 0, then four of index 1.
  std::vector<BYTE> bits = {0x0F, 0, 0, 0};
  Canvas c(8, 1);
  // A red text colour exposes a mix-up with mono bitmaps: were the DIB treated as one, pixel 0
  // would turn red instead of green.
  SetTextColor(c.dc(), RGB(255, 0, 0));
  ASSERT_EQ(StretchDIBits(c.dc(), 0, 0, 8, 1, 0, 0, 8, 1, bits, info.get(), DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(c.At(0, 0), Px(RGB(0, 255, 0)));
  EXPECT_EQ(c.At(7, 0), Px(RGB(255, 255, 0)));
}

TEST(Blit, SpriteWithMaskThroughAndThenPaint) {
  // Mask: white where transparent, black where the sprite is; the sprite
  // is black where transparent.
  Canvas dst(4, 1), sprite(4, 1), mask(4, 1);
  dst.Fill(0x123456);
  sprite.Fill(0);
  mask.Fill(0xFFFFFF);
  std::uint32_t red = 0xFF0000, black = 0;
  std::memcpy(sprite.Row(0) + 4, &red, 4);
  std::memcpy(mask.Row(0) + 4, &black, 4);
  // AND with white keeps the background and AND with black clears it, then OR lays the sprite into
  // the hole: at pixel 1, 0x123456 & 0 = 0, and 0 | 0xFF0000 is red. The order matters, since
  // painting first would let the mask wipe the sprite out again.
  ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 4, 1, mask.dc(), 0, 0, SRCAND));
  ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 4, 1, sprite.dc(), 0, 0, SRCPAINT));
  EXPECT_EQ(dst.At(0, 0), 0x123456u);
  EXPECT_EQ(dst.At(1, 0), 0xFF0000u);
  EXPECT_EQ(dst.At(2, 0), 0x123456u);
}

// One colour is set in a source of srcBpp, copied to a destination of dstBpp and read back.
// Precision may be lost at either step.
struct ConvertCase {
  int srcBpp;
  int dstBpp;
  COLORREF colour;
  COLORREF expect;  // what GetPixel answers on the destination
};

class FormatConversion : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(FormatConversion, CopiedColourReadsBackAsTheDestinationCanHoldIt) {
  const ConvertCase& k = GetParam();
  Canvas src(2, 1, k.srcBpp), dst(2, 1, k.dstBpp);
  // With a 16-bit source the colour is already reduced here, before the copy.
  ASSERT_NE(SetPixel(src.dc(), 0, 0, k.colour), CLR_INVALID);
  ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(dst.dc(), 0, 0), k.expect);
}

// In 5-5-5, 128 keeps 128 / 8 = 16 and reads back as 16 * 8 + 16 / 4 = 132, 7 drops to 0, and 248
// keeps 31, which reads back as 255. For (100, 100, 110) the nearest grey is 103, as the mean is
// 103.3.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatConversion,
    ::testing::Values(ConvertCase{32, 24, RGB(1, 2, 3), RGB(1, 2, 3)},
                      ConvertCase{24, 32, RGB(200, 100, 50), RGB(200, 100, 50)},
                      // 5-5-5 keeps the top five bits and reads back with them repeated below.
                      ConvertCase{32, 16, RGB(255, 128, 7), RGB(255, 132, 0)},
                      ConvertCase{16, 32, RGB(8, 16, 248), RGB(8, 16, 255)},
                      // The 8-bit canvas holds a grey ramp: the nearest grey.
                      ConvertCase{32, 8, RGB(100, 100, 110), RGB(103, 103, 103)},
                      ConvertCase{8, 32, RGB(51, 51, 51), RGB(51, 51, 51)}));

TEST(Blit, ClippedToBothBitmapsForAnyCoordinates) {
  Canvas dst(8, 8), src(4, 4);
  src.Fill(0xFF0000);
  // Each row holds destination x, y and source x, y for an 8 x 8 copy, which is larger than the 4
  // x 4 source. The extreme values test the clipping arithmetic, yet 0x7FFFFFF0 + 8 still fits in
  // 32 bits, so the expectation below does not overflow.
  const int cases[][4] = {{-2, -2, 0, 0}, {6, 6, 0, 0}, {0, 0, -2, -2}, {-100000000, 5, 3, 1},
                          {2, 2, 2, 2},   {0x7FFFFFF0, 0, 0, 0}, {0, 0, 0x7FFFFFF0, -0x7FFFFFF0}};
  for (const auto& k : cases) {
    dst.Fill(0);
    // The call must succeed even when clipping leaves nothing to draw.
    EXPECT_TRUE(BitBlt(dst.dc(), k[0], k[1], 8, 8, src.dc(), k[2], k[3], SRCCOPY));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // Undoes the destination offset and adds the source offset to find the source pixel. With
        // {-2, -2, 0, 0}, pixel (0, 0) comes from source (2, 2), so red covers just 0..1 on each
        // axis. With {2, 2, 2, 2} it covers 2..3.
        long sx = static_cast<long>(x) - k[0] + k[2], sy = static_cast<long>(y) - k[1] + k[3];
        bool inDest = x >= static_cast<long>(k[0]) && x < static_cast<long>(k[0]) + 8 && y >= static_cast<long>(k[1]) &&
                      y < static_cast<long>(k[1]) + 8;
        bool inside = inDest && sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
        ASSERT_EQ(dst.At(x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
      }
  }
}

TEST(Blit, OverlappingCopyWithinOneBitmapMovesLikeMemmove) {
  Canvas c(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Each pixel holds its own index, so a wrong value tells where it was taken from.
      std::uint32_t v = static_cast<std::uint32_t>(y * 8 + x);
      std::memcpy(c.Row(y) + 4 * x, &v, 4);
    }
  // The target lies one pixel down and right of the source. A plain top-to-bottom copy would read
  // pixels it had already overwritten and drag the first value along the diagonal.
  ASSERT_TRUE(BitBlt(c.dc(), 1, 1, 7, 7, c.dc(), 0, 0, SRCCOPY));
  for (int y = 1; y < 8; ++y)
    for (int x = 1; x < 8; ++x) ASSERT_EQ(c.At(x, y), static_cast<std::uint32_t>((y - 1) * 8 + (x - 1)));
  ASSERT_TRUE(BitBlt(c.dc(), 0, 0, 7, 7, c.dc(), 1, 1, SRCINVERT));  // overlapping with a non-copy operation
  // The first copy left (0, 0) alone and put its 0 at (1, 1), so the XOR here joins 0 with 0.
  EXPECT_EQ(c.At(0, 0), 0u ^ 0u);
}

TEST(Stretch, DoublingRepeatsEachPixel) {
  Canvas src(2, 2), dst(4, 4);
  const std::uint32_t v[4] = {0x110000, 0x002200, 0x000033, 0x444444};
  for (int i = 0; i < 4; ++i) std::memcpy(src.Row(i / 2) + 4 * (i % 2), &v[i], 4);
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, SRCCOPY));
  // Halving the target coordinate finds the source pixel: (3, 1) maps to column 1 of row 0, which
  // is v[1].
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.At(x, y), v[(y / 2) * 2 + x / 2]);
}

TEST(Stretch, NegativeExtentsMirrorIncludingTheStartingCoordinate) {
  Canvas src(4, 1), dst(4, 2);
  for (int x = 0; x < 4; ++x) {
    std::uint32_t v = static_cast<std::uint32_t>(x + 1);
    std::memcpy(src.Row(0) + 4 * x, &v, 4);
  }
  // Mirrored destination: x = 3 with width -4 covers 0..3.
  ASSERT_TRUE(StretchBlt(dst.dc(), 3, 0, -4, 1, src.dc(), 0, 0, 4, 1, SRCCOPY));
  // Mirrored source: the same picture.
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 1, 4, 1, src.dc(), 3, 0, -4, 1, SRCCOPY));
  // The source reads 1, 2, 3, 4, so both rows must read 4, 3, 2, 1. Taking the start as exclusive
  // would shift the picture by one pixel.
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(dst.At(x, 0), static_cast<std::uint32_t>(4 - x));
    EXPECT_EQ(dst.At(x, 1), static_cast<std::uint32_t>(4 - x));
  }
}

TEST(Stretch, CoversItsTargetExactlyForAnySizes) {
  // A fixed seed repeats the same sizes on each run, so a failure can be reproduced.
  std::mt19937 rng(7);
  Canvas src(13, 11), dst(40, 40);
  // With a single source colour the stretch modes must agree on the result, which leaves coverage
  // as the one thing under test.
  src.Fill(0x00FF00);
  for (int mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR, HALFTONE}) {
    SetStretchBltMode(dst.dc(), mode);
    for (int i = 0; i < 60; ++i) {
      int sw = 1 + static_cast<int>(rng() % 13), sh = 1 + static_cast<int>(rng() % 11);
      // Extents reach 30 and offsets 9, so the far edge is at most 39 and the target stays within
      // the 40 x 40 canvas.
      int dw = 1 + static_cast<int>(rng() % 30), dh = 1 + static_cast<int>(rng() % 30);
      int dx = static_cast<int>(rng() % 10), dy = static_cast<int>(rng() % 10);
      dst.Fill(0);
      ASSERT_TRUE(StretchBlt(dst.dc(), dx, dy, dw, dh, src.dc(), 0, 0, sw, sh, SRCCOPY));
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
          bool inside = x >= dx && x < dx + dw && y >= dy && y < dy + dh;
          // Catches both gaps inside the target and pixels spilled outside it, which rounding of
          // uneven ratios could cause.
          ASSERT_EQ(dst.At(x, y), inside ? 0x00FF00u : 0u);
        }
    }
  }
}

TEST(Stretch, ShrinkingMonoWithAndScansKeepsBlack) {
  // One black column among white: BLACKONWHITE keeps it when halving.
  Canvas src(4, 1, 1), dst(2, 1, 1);
  src.Row(0)[0] = 0xB0;  // 1011 ....
  // BLACKONWHITE joins merged pixels with AND, so a single black one makes the result black.
  SetStretchBltMode(dst.dc(), BLACKONWHITE);
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 4, 1, SRCCOPY));
  // The row has two pixels, held in the top two bits, and the mask drops the padding below them.
  EXPECT_EQ(dst.Row(0)[0] & 0xC0, 0x40);  // first pair 10 -> 0, second 11 -> 1
  // WHITEONBLACK joins with OR, so the same pairs give 1 | 0 = 1 and 1 | 1 = 1, and the black
  // column disappears.
  SetStretchBltMode(dst.dc(), WHITEONBLACK);
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(dst.Row(0)[0] & 0xC0, 0xC0);
}

TEST(PatBlt, FillsWithTheBrushInsideTheClipOnly) {
  Canvas c(8, 4);
  c.Fill(0);
  HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(c.dc(), b);
  // Right and bottom are exclusive, which leaves columns 2..5 and rows 1..2.
  IntersectClipRect(c.dc(), 2, 1, 6, 3);
  // The rectangle overshoots the canvas on all sides, so the clip alone limits the fill.
  ASSERT_TRUE(PatBlt(c.dc(), -10, -10, 100, 100, PATCOPY));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(c.At(x, y), (x >= 2 && x < 6 && y >= 1 && y < 3) ? 0xFFu : 0u);
  SelectObject(c.dc(), old);
  DeleteObject(b);
}

TEST(PatBlt, HatchedBrushFollowsTheBrushOriginAndBackgroundMode) {
  Canvas c(8, 8);
  c.Fill(0x777777);
  HBRUSH b = CreateHatchBrush(HS_HORIZONTAL, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(c.dc(), b);
  // In transparent mode the gaps between hatch lines leave the destination as it was, here
  // 0x777777.
  SetBkMode(c.dc(), TRANSPARENT);
  ASSERT_TRUE(PatBlt(c.dc(), 0, 0, 8, 8, PATCOPY));
  // Searches for the row of the hatch line, so the test does not depend on where the pattern
  // places it.
  int redRow = -1;
  for (int y = 0; y < 8; ++y) {
    if (c.At(0, y) == 0xFF0000) redRow = y;
    else EXPECT_EQ(c.At(0, y), 0x777777u);
  }
  ASSERT_GE(redRow, 0);
  // Moving the origin down by 2 moves the line with it, wrapping after the eight rows of the
  // pattern: a line in row 7 would move to row 1.
  SetBrushOrgEx(c.dc(), 0, 2, nullptr);
  SetBkMode(c.dc(), OPAQUE);
  SetBkColor(c.dc(), RGB(0, 255, 0));
  ASSERT_TRUE(PatBlt(c.dc(), 0, 0, 8, 8, PATCOPY));
  EXPECT_EQ(c.At(0, (redRow + 2) % 8), 0xFF0000u);
  // The line has left this row, and in opaque mode the gap it leaves is filled with the background
  // colour.
  EXPECT_EQ(c.At(0, redRow), 0x00FF00u);
  SelectObject(c.dc(), old);
  DeleteObject(b);
}

TEST(DibCopies, BottomUpSourceRectangleCountsFromTheBottomRow) {
  // A 1x4 bottom-up DIB whose memory rows hold 1, 2, 3, 4 (the picture
  // reads 4, 3, 2, 1 from the top).
  Info info = MakeInfo(1, 4, 32, false);
  std::vector<BYTE> bits(16);
  // The lowest byte of a 32-bit pixel is blue, so the values read back as plain 1 to 4.
  for (int i = 0; i < 4; ++i) bits[static_cast<std::size_t>(4 * i)] = static_cast<BYTE>(i + 1);
  Canvas c(1, 2);
  // Source rows 1..2 from the bottom: picture rows 1 and 2 from the top.
  ASSERT_GT(StretchDIBits(c.dc(), 0, 0, 1, 2, 0, 1, 1, 2, bits, info.get(), DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(c.At(0, 0), 3u);
  EXPECT_EQ(c.At(0, 1), 2u);
  c.Fill(0);
  // Source y also counts from the bottom here, so a height of 2 from 0 takes the picture's two
  // lowest rows, 2 above 1. The result is the number of scan lines supplied, not the rows drawn.
  ASSERT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 1, 2, 0, 0, 0, 4, bits, info.get(), DIB_RGB_COLORS), 4);
  EXPECT_EQ(c.At(0, 0), 2u);
  EXPECT_EQ(c.At(0, 1), 1u);
}

TEST(DibCopies, ShortBitsOrBadHeadersAreRefused) {
  Canvas c(4, 4);
  Info info = MakeInfo(4, 4, 8);
  // Four rows of four bytes: exactly enough, so the 15 bytes further down are one short.
  std::vector<BYTE> bits(16);
  EXPECT_GT(StretchDIBits(c.dc(), 0, 0, 4, 4, 0, 0, 4, 4, bits, info.get(), DIB_RGB_COLORS, SRCCOPY), 0);
  std::vector<BYTE> shortBits(15);
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 4, 0, 0, 4, 4, shortBits, info.get(), DIB_RGB_COLORS, SRCCOPY), 0);
  // Each bad header starts from a fresh copy of the good one, so a refusal can come only from the
  // one field changed.
  Info bad = info;
  // An 8-bit image can use at most 256 table entries.
  bad.bmiHeader.biClrUsed = 257;
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 4, 0, 0, 4, 4, bits, bad.get(), DIB_RGB_COLORS, SRCCOPY), 0);
  bad = info;
  // Bit-field masks apply to 16 and 32 bits per pixel, not to 8.
  bad.bmiHeader.biCompression = BI_BITFIELDS;
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 4, 0, 0, 4, 4, bits, bad.get(), DIB_RGB_COLORS, SRCCOPY), 0);
  bad = info;
  // 0x40000000 pixels of 8 bits are 2^33 bits, which wraps to 0 in 32-bit arithmetic, and a size
  // worked out that way would seem to fit the buffer.
  bad.bmiHeader.biWidth = 0x40000000;
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 4, 0, 0, 4, 4, bits, bad.get(), DIB_RGB_COLORS, SRCCOPY), 0);
  bad = info;
  // Smaller than the 40 bytes of a BITMAPINFOHEADER.
  bad.bmiHeader.biSize = 12;
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 4, 0, 0, 4, 4, bits, bad.get(), DIB_RGB_COLORS, SRCCOPY), 0);
  // SetDIBitsToDevice needs only the lines it is given.
  EXPECT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 4, 4, 0, 0, 0, 3, std::span<const BYTE>(bits.data(), 12), info.get(),
                              DIB_RGB_COLORS),
            3);
  // The 12 bytes hold three rows, so asking for four is refused outright instead of drawing the
  // three that are there.
  EXPECT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 4, 4, 0, 0, 0, 4, std::span<const BYTE>(bits.data(), 12), info.get(),
                              DIB_RGB_COLORS),
            0);
}

TEST(DibCopies, RunLengthBitsAreExpandedWithinTheImage) {
  // RLE8, 4 x 2: the bottom row 41 41 41 00, the row above 42 42 00 00;
  // then a run past the right edge and a row past the top, both dropped.
  Info info = MakeInfo(4, 2, 8, false);
  info.bmiHeader.biCompression = BI_RLE8;
  // Each index maps to a blue of the same value, so At returns the decoded index itself.
  for (int i = 0; i < 256; ++i) info.bmiColors[i] = {static_cast<BYTE>(i), 0, 0, 0};
  // 03 41 writes three pixels and 00 00 ends the row, leaving column 3 at 0. Then 02 42 fills
  // columns 0..1, and of the nine pixels in 09 43 two fit, in columns 2..3. 04 44 falls on a third
  // row that the image does not have, and 00 01 ends the bitmap.
  std::vector<BYTE> bits = {0x03, 0x41, 0x00, 0x00, 0x02, 0x42, 0x09, 0x43, 0x00, 0x00, 0x04, 0x44, 0x00, 0x01};
  // The length of compressed data cannot be worked out from width and height, so the header has to
  // state it.
  info.bmiHeader.biSizeImage = static_cast<DWORD>(bits.size());
  Canvas c(4, 2);
  ASSERT_GT(StretchDIBits(c.dc(), 0, 0, 4, 2, 0, 0, 4, 2, bits, info.get(), DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(c.At(0, 1), 0x41u);
  EXPECT_EQ(c.At(2, 1), 0x41u);
  EXPECT_EQ(c.At(3, 1), 0x00u);
  EXPECT_EQ(c.At(0, 0), 0x42u);
  EXPECT_EQ(c.At(2, 0), 0x43u);
  EXPECT_EQ(c.At(3, 0), 0x43u);
  // RLE4 with an absolute run: 0 3 then nibbles 1 2 3, padded.
  Info i4 = MakeInfo(4, 1, 4, false);
  i4.bmiHeader.biCompression = BI_RLE4;
  for (int i = 0; i < 16; ++i) i4.bmiColors[i] = {static_cast<BYTE>(i), 0, 0, 0};
  // 00 03 announces three literal pixels in 12 30, whose last nibble is padding. 01 50 is a run of
  // one pixel of index 5, and 00 01 ends the bitmap.
  std::vector<BYTE> b4 = {0x00, 0x03, 0x12, 0x30, 0x01, 0x50, 0x00, 0x01};
  ASSERT_GT(StretchDIBits(c.dc(), 0, 0, 4, 1, 0, 0, 4, 1, b4, i4.get(), DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(c.At(0, 0), 1u);
  EXPECT_EQ(c.At(1, 0), 2u);
  EXPECT_EQ(c.At(2, 0), 3u);
  EXPECT_EQ(c.At(3, 0), 5u);
  // A top-down run-length bitmap does not exist; sections cannot hold one.
  info.bmiHeader.biHeight = -2;
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 2, 0, 0, 4, 2, bits, info.get(), DIB_RGB_COLORS, SRCCOPY), 0);
  // The height is made valid again, so the refusal below is due to the compression.
  info.bmiHeader.biHeight = 2;
  void* p;
  EXPECT_FALSE(CreateDIBSection(HDC{}, info.get(), DIB_RGB_COLORS, &p));
}

TEST(DibCopies, BitFieldMasksOf565AreRead) {
  // The three masks must follow the header directly, in the place where a colour table would
  // start.
  struct {
    BITMAPINFOHEADER h;
    DWORD masks[3];
  } info{};
  info.h.biSize = sizeof(BITMAPINFOHEADER);
  info.h.biWidth = 2;
  info.h.biHeight = -1;
  info.h.biPlanes = 1;
  info.h.biBitCount = 16;
  info.h.biCompression = BI_BITFIELDS;
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  // Pixels are stored low byte first: 00 F8 is 0xF800 and E0 07 is 0x07E0, each a full channel
  // that widens to 0xFF.
  std::vector<BYTE> bits = {0x00, 0xF8, 0xE0, 0x07};  // red, green
  Canvas c(2, 1);
  ASSERT_GT(StretchDIBits(c.dc(), 0, 0, 2, 1, 0, 0, 2, 1, bits, reinterpret_cast<const BITMAPINFO*>(&info),
                          DIB_RGB_COLORS, SRCCOPY),
            0);
  EXPECT_EQ(c.At(0, 0), 0xFF0000u);
  EXPECT_EQ(c.At(1, 0), 0x00FF00u);
  // 0x0FE0 and 0xF800 share bit 11, and masks with a common bit are refused.
  info.masks[1] = 0x0FE0;  // overlaps red
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 2, 1, 0, 0, 2, 1, bits, reinterpret_cast<const BITMAPINFO*>(&info),
                          DIB_RGB_COLORS, SRCCOPY),
            0);
}

}  // namespace
