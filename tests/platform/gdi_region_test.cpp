// Regions and clipping, and palettes with the 8-bit screen.

#include <gtest/gtest.h>

#include "tests/platform/gdi_test_util.h"

using namespace plat;
using namespace gdi_test;

namespace {

// Checks region arithmetic, the clip of a drawing context, and colour matching on an 8-bit screen.
// The region tests compare the reported kind, the bounding box and single points in and out of the
// result, with right and bottom edges lying outside. The clip test changes one context step by
// step, so its checks depend on the calls before them. The palette tests read raw bitmap bytes as
// well as colours, since the index stored matters as much as the colour it shows, and their
// fixture switches the screen format for the length of a test.
struct CombineCase {
  int mode;
  int type;
  RECT box;
  std::vector<POINT> in;
  std::vector<POINT> out;
};

// In DIFF the box stays {0, 0, 4, 4} although the corner shared with b is gone, because the
// remaining L still reaches column 3 in row 0 and row 3 in column 0.
TEST(Regions, CombineModes) {
  // a = {0,0,4,4}, b = {2,2,6,6}
  const CombineCase cases[] = {
      {RGN_AND, SIMPLEREGION, {2, 2, 4, 4}, {{2, 2}, {3, 3}}, {{1, 1}, {4, 4}}},
      {RGN_OR, COMPLEXREGION, {0, 0, 6, 6}, {{0, 0}, {5, 5}, {3, 3}}, {{5, 0}, {0, 5}}},
      {RGN_XOR, COMPLEXREGION, {0, 0, 6, 6}, {{0, 0}, {5, 5}}, {{2, 2}, {3, 3}, {5, 0}}},
      {RGN_DIFF, COMPLEXREGION, {0, 0, 4, 4}, {{0, 0}, {3, 1}, {1, 3}}, {{2, 2}, {3, 3}, {5, 5}}},
      {RGN_COPY, SIMPLEREGION, {0, 0, 4, 4}, {{0, 0}, {3, 3}}, {{4, 4}}},
  };
  HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6), d = CreateRectRgn(0, 0, 0, 0);
  for (const CombineCase& k : cases) {
    EXPECT_EQ(CombineRgn(d, a, b, k.mode), k.type) << k.mode;
    RECT box;
    GetRgnBox(d, &box);
    EXPECT_EQ(box, k.box) << k.mode;
    for (POINT p : k.in) EXPECT_TRUE(PtInRegion(d, p.x, p.y)) << k.mode << ": " << p.x << "," << p.y;
    for (POINT p : k.out) EXPECT_FALSE(PtInRegion(d, p.x, p.y)) << k.mode << ": " << p.x << "," << p.y;
  }
  EXPECT_EQ(CombineRgn(d, a, CreateRectRgn(10, 10, 11, 11), RGN_AND), NULLREGION);
  HRGN e = CreateRectRgn(0, 0, 4, 4);
  EXPECT_TRUE(EqualRgn(a, e));
  CombineRgn(d, a, b, RGN_OR);
  // Here d is both source and target. Taking b away from the union must leave the same area as a
  // minus b, checked against lshape below.
  CombineRgn(d, d, b, RGN_DIFF);
  EXPECT_TRUE(EqualRgn(d, CreateRectRgn(0, 0, 0, 0)) == FALSE);
  HRGN lshape = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(lshape, a, b, RGN_DIFF);
  EXPECT_TRUE(EqualRgn(d, lshape));
  EXPECT_EQ(OffsetRgn(a, 10, 20), SIMPLEREGION);
  EXPECT_TRUE(PtInRegion(a, 10, 20));
  // After the move a covers {10, 20, 14, 24}, so the probe meets it in the single pixel 13,23.
  RECT probe{13, 23, 20, 30};
  EXPECT_TRUE(RectInRegion(a, &probe));
  for (HRGN r : {a, b, d, e, lshape}) DeleteObject(r);
}

TEST(Regions, EllipticAndPolygonRegionsStayInTheirBox) {
  HRGN r = CreateEllipticRgn(0, 0, 10, 6);
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
  EXPECT_GE(box.left, 0);
  EXPECT_LE(box.right, 10);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.bottom, 6);
  EXPECT_TRUE(PtInRegion(r, 5, 3));
  EXPECT_FALSE(PtInRegion(r, 0, 0));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(PtInRegion(r, x, y), PtInRegion(r, 9 - x, 5 - y));
  const POINT tri[] = {{0, 0}, {8, 0}, {0, 8}};
  HRGN t = CreatePolygonRgn(tri, 3, ALTERNATE);
  EXPECT_TRUE(PtInRegion(t, 0, 0));
  // The long edge runs along x + y = 8: 3,3 sums to 6 and is inside, 5,5 sums to 10 and is not.
  EXPECT_TRUE(PtInRegion(t, 3, 3));
  EXPECT_FALSE(PtInRegion(t, 5, 5));
  EXPECT_FALSE(PtInRegion(t, 8, 0));
  HRGN rr = CreateRoundRectRgn(0, 0, 10, 10, 4, 4);
  EXPECT_FALSE(PtInRegion(rr, 0, 0));
  EXPECT_TRUE(PtInRegion(rr, 5, 0));
  for (HRGN h : {r, t, rr}) DeleteObject(h);
}

TEST(Clipping, SelectedRegionIsCopiedAndCombinesWithTheDrawing) {
  Canvas c(8, 8);
  c.Fill(0);
  HRGN r = CreateRectRgn(1, 1, 3, 3);
  EXPECT_EQ(SelectClipRgn(c.dc(), r), SIMPLEREGION);
  SetRectRgn(r, 0, 0, 8, 8);  // the context holds its own copy
  ASSERT_TRUE(PatBlt(c.dc(), 0, 0, 8, 8, WHITENESS));
  EXPECT_EQ(c.At(1, 1), 0xFFFFFFu);
  EXPECT_EQ(c.At(3, 3), 0u);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{1, 1, 3, 3}));
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(c.dc(), got), 1);
  GetRgnBox(got, &box);
  EXPECT_EQ(box, (RECT{1, 1, 3, 3}));
  // Two disjoint clip rectangles leave nothing to draw.
  IntersectClipRect(c.dc(), 5, 5, 7, 7);
  EXPECT_EQ(GetClipBox(c.dc(), &box), NULLREGION);
  EXPECT_FALSE(PtVisible(c.dc(), 1, 1));
  // A null region removes the clip, so the whole canvas is open again and GetClipRgn reports 0
  // instead of 1.
  EXPECT_EQ(SelectClipRgn(c.dc(), HRGN{}), SIMPLEREGION);
  EXPECT_EQ(GetClipRgn(c.dc(), got), 0);
  EXPECT_TRUE(PtVisible(c.dc(), 7, 7));
  RECT rv{6, 6, 20, 20};
  EXPECT_TRUE(RectVisible(c.dc(), &rv));
  HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
  HRGN fill = CreateEllipticRgn(0, 0, 8, 8);
  ASSERT_TRUE(FillRgn(c.dc(), fill, b));
  EXPECT_EQ(c.At(4, 4), 0x00FF00u);
  ASSERT_TRUE(InvertRgn(c.dc(), fill));
  EXPECT_EQ(c.At(4, 4), 0xFF00FFu);
  for (HRGN h : {r, got, fill}) DeleteObject(h);
  DeleteObject(b);
}

// The screen format is shared state, so the destructor sets a 32-bit format for the tests that
// follow. Contexts and bitmaps are made in the test bodies, after the switch.
class EightBitScreen : public ::testing::Test {
 protected:
  EightBitScreen() { SetScreenFormat(640, 480, 8); }
  ~EightBitScreen() override { SetScreenFormat(1024, 768, 32); }
};

TEST_F(EightBitScreen, DeviceBitmapsHoldSystemIndicesWithBlackAtZeroAndWhiteAt255) {
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bm = CreateBitmap(4, 1, 1, 8, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  PatBlt(dc, 0, 0, 2, 1, BLACKNESS);
  PatBlt(dc, 2, 0, 2, 1, WHITENESS);
  BYTE px[4];
  GetBitmapBits(bm, 4, px);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[3], 255);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 3, 0), RGB(255, 255, 255));
  // A plain colour is the nearest static colour.
  EXPECT_EQ(GetNearestColor(dc, RGB(250, 5, 5)), RGB(255, 0, 0));
  // AND with white keeps, OR with black keeps: the masked copy works.
  HDC mdc = CreateCompatibleDC(HDC{});
  HBITMAP mask = CreateBitmap(4, 1, 1, 8, nullptr);
  HGDIOBJ mold = SelectObject(mdc, mask);
  SetPixel(dc, 1, 0, RGB(255, 0, 0));
  PatBlt(mdc, 0, 0, 4, 1, WHITENESS);
  // The operation works on indices: any index AND 255 is unchanged, and so is any index OR 0 in
  // the second copy. That is why white must sit at 255 and black at 0.
  BitBlt(dc, 0, 0, 4, 1, mdc, 0, 0, SRCAND);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
  PatBlt(mdc, 0, 0, 4, 1, BLACKNESS);
  BitBlt(dc, 0, 0, 4, 1, mdc, 0, 0, SRCPAINT);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
  SelectObject(mdc, mold);
  SelectObject(dc, old);
  DeleteObject(mask);
  DeleteObject(bm);
  DeleteDC(mdc);
  DeleteDC(dc);
}

TEST_F(EightBitScreen, RealisedPaletteColoursReachTheDevice) {
  struct {
    LOGPALETTE lp;
    PALETTEENTRY more[2];
  } pal{};
  pal.lp.palVersion = 0x300;
  pal.lp.palNumEntries = 3;
  pal.lp.palPalEntry[0] = {10, 200, 30, 0};
  pal.more[0] = {255, 255, 255, 0};  // a static colour: maps onto 255
  pal.more[1] = {90, 60, 30, 0};
  HPALETTE hp = CreatePalette(&pal.lp);
  ASSERT_TRUE(hp);
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bm = CreateBitmap(4, 1, 1, 8, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  HPALETTE prev = SelectPalette(dc, hp, FALSE);
  EXPECT_EQ(prev, HPALETTE{GetStockObject(DEFAULT_PALETTE)});
  std::uint32_t serial = GetSystemPaletteSerial();
  EXPECT_EQ(RealizePalette(dc), 3u);
  EXPECT_NE(GetSystemPaletteSerial(), serial);
  PALETTEENTRY sys[256];
  ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, sys), 256u);
  // Entry 0 takes the first slot after the ten low static colours. Entry 1 is already a static
  // white and uses none, so entry 2 lands on 11.
  EXPECT_EQ(sys[10].peRed, 10);
  EXPECT_EQ(sys[10].peGreen, 200);
  EXPECT_EQ(sys[11].peRed, 90);
  SetPixel(dc, 0, 0, PALETTEINDEX(0));
  SetPixel(dc, 1, 0, PALETTEINDEX(1));
  // Off by 2, 1 and 3 from entry 2, the nearest in the palette, so it shares index 11.
  SetPixel(dc, 2, 0, PALETTERGB(88, 61, 33));
  SetPixel(dc, 3, 0, RGB(10, 200, 30));  // plain colours use the static colours only
  BYTE px[4];
  GetBitmapBits(bm, 4, px);
  EXPECT_EQ(px[0], 10);
  EXPECT_EQ(px[1], 255);
  EXPECT_EQ(px[2], 11);
  EXPECT_TRUE(px[3] < 10 || px[3] >= 246);
  EXPECT_EQ(GetNearestPaletteIndex(hp, RGB(95, 60, 30)), 2u);
  // A picture drawn into the device is matched against the selected palette.
  Info info = MakeInfo(1, 1, 24);
  // A 24-bit picture stores blue, green, red, so this is RGB(10, 200, 30); the last byte pads the
  // row to four.
  std::vector<BYTE> bits = {30, 200, 10, 0};
  StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, bits, info.get(), DIB_RGB_COLORS, SRCCOPY);
  GetBitmapBits(bm, 4, px);
  EXPECT_EQ(px[0], 10);
  // The old palette goes back first so that hp is no longer selected when it is deleted.
  SelectPalette(dc, prev, FALSE);
  EXPECT_TRUE(DeleteObject(hp));
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

}  // namespace
