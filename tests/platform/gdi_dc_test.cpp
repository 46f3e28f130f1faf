// Device contexts, objects and bitmaps: selection and deferred deletion,
// saved states, capabilities, compatible bitmaps, the DIB calls, surface
// contexts, mapping modes.

#include <gtest/gtest.h>

#include "tests/platform/gdi_test_util.h"

using namespace plat;
using namespace gdi_test;

namespace {

TEST(Objects, DeletingASelectedObjectWaitsUntilItIsDeselected) {
  Canvas c(4, 4);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  HGDIOBJ old = SelectObject(c.dc(), pen);
  ASSERT_TRUE(old);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(GetObjectType(pen), OBJ_PEN);  // still selected, still usable
  // The line starts at the default position (0, 0), so the pixel checked next proves that the pen
  // still draws after DeleteObject.
  ASSERT_TRUE(LineTo(c.dc(), 3, 0));
  EXPECT_EQ(c.At(0, 0), Px(RGB(1, 2, 3)));
  // Deselecting the pen is what carries out the deletion requested above.
  EXPECT_EQ(SelectObject(c.dc(), old), pen);
  EXPECT_EQ(GetObjectType(pen), 0u);  // gone now, and the stale handle is refused
  EXPECT_FALSE(SelectObject(c.dc(), pen));
  EXPECT_FALSE(DeleteObject(pen));
}

TEST(Objects, DeletingAContextReleasesItsPendingObjects) {
  HDC dc = CreateCompatibleDC(HDC{});
  HBRUSH b = CreateSolidBrush(RGB(9, 9, 9));
  SelectObject(dc, b);
  DeleteObject(b);
  // The brush is marked for deletion but lives on while the context holds it. DeleteDC is then the
  // last release.
  EXPECT_EQ(GetObjectType(b), OBJ_BRUSH);
  DeleteDC(dc);
  EXPECT_EQ(GetObjectType(b), 0u);
  EXPECT_EQ(GetDCObjectType(dc), 0u);
}

TEST(Objects, StockObjectsSurviveDeletion) {
  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  // Deleting a stock object reports success yet has no effect, so callers need not tell stock
  // handles from their own.
  EXPECT_TRUE(DeleteObject(white));
  EXPECT_EQ(GetObjectType(white), OBJ_BRUSH);
  LOGBRUSH lb;
  ASSERT_EQ(GetObject(white, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(255, 255, 255));
  EXPECT_EQ(GetObjectType(GetStockObject(NULL_PEN)), OBJ_PEN);
  EXPECT_EQ(GetObjectType(GetStockObject(SYSTEM_FONT)), OBJ_FONT);
  EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_PALETTE)), OBJ_PAL);
}

TEST(Objects, ABitmapIsSelectedIntoOneContextAtATime) {
  HBITMAP bm = CreateBitmap(4, 4, 1, 1, nullptr);
  HDC a = CreateCompatibleDC(HDC{}), b = CreateCompatibleDC(HDC{});
  HGDIOBJ oldA = SelectObject(a, bm);
  EXPECT_TRUE(oldA);
  // A refused selection leaves the bitmap where it was, in a. It becomes free for b once a takes
  // its old bitmap back.
  EXPECT_FALSE(SelectObject(b, bm));
  SelectObject(a, oldA);
  HGDIOBJ oldB = SelectObject(b, bm);
  EXPECT_TRUE(oldB);
  SelectObject(b, oldB);
  DeleteDC(a);
  DeleteDC(b);
  DeleteObject(bm);
}

TEST(SavedStates, RestoreBringsBackObjectsColoursAndClip) {
  Canvas c(8, 8);
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  SelectObject(c.dc(), red);
  SetTextColor(c.dc(), RGB(1, 1, 1));
  int level = SaveDC(c.dc());
  EXPECT_EQ(level, 1);
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  // The current pen is already black, so the saved state is now the one thing keeping red alive.
  DeleteObject(red);  // still held by the saved state
  EXPECT_EQ(GetObjectType(red), OBJ_PEN);
  SetTextColor(c.dc(), RGB(2, 2, 2));
  IntersectClipRect(c.dc(), 0, 0, 2, 2);
  EXPECT_EQ(SaveDC(c.dc()), 2);
  // Negative levels count back from the latest save: -1 would be state 2, and -2 is state 1.
  // Restoring state 1 discards both.
  EXPECT_TRUE(RestoreDC(c.dc(), -2));
  EXPECT_EQ(GetTextColor(c.dc()), RGB(1, 1, 1));
  EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_PEN), red);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{0, 0, 8, 8}));
  EXPECT_FALSE(RestoreDC(c.dc(), 1));  // no saved state left
  // The restore made red the current pen again, so this deselection drops its last holder and the
  // pending deletion goes through.
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetObjectType(red), 0u);
}

TEST(Caps, FollowTheScreenFormat) {
  HDC dc = CreateCompatibleDC(HDC{});
  // Changed after the context was made: the capabilities are looked up at each query, not fixed at
  // creation.
  SetScreenFormat(640, 480, 8);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
  EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
  EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 640);
  // The screen format is shared by the whole program, so the test ends on the 32-bit setting that
  // other tests also put back.
  SetScreenFormat(1024, 768, 32);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  EXPECT_FALSE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  EXPECT_TRUE(GdiFlush());
  DeleteDC(dc);
}

TEST(Bitmaps, CompatibleBitmapsFollowTheContext) {
  SetScreenFormat(1024, 768, 16);
  HDC mem = CreateCompatibleDC(HDC{});
  BITMAP bm;
  // A fresh memory context holds a 1-bit bitmap: its compatible bitmaps are 1-bit.
  HBITMAP mono = CreateCompatibleBitmap(mem, 10, 10);
  ASSERT_EQ(GetObject(mono, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // Its depth matches the 16-bit screen set above, and the compatible bitmap made from its context
  // is expected to have 16 bits too.
  PixelSurface pixels(4, 4, 16);
  HDC surfaceDC = CreateSurfaceDC(&pixels);
  HBITMAP screen = CreateCompatibleBitmap(surfaceDC, 10, 10);
  ASSERT_EQ(GetObject(screen, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 16);
  EXPECT_EQ(bm.bmWidth, 10);
  // A zero extent yields a 1 x 1 mono bitmap instead of a failure, whereas the negative width
  // below is refused.
  HBITMAP tiny = CreateCompatibleBitmap(surfaceDC, 0, 5);
  ASSERT_EQ(GetObject(tiny, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_FALSE(CreateCompatibleBitmap(surfaceDC, -1, 5));
  // 2^20 by 2^20 pixels of four bytes would need 2^42 bytes.
  EXPECT_FALSE(CreateBitmap(1 << 20, 1 << 20, 1, 32, nullptr));
  // The screen's context makes screen bitmaps and draws nowhere.
  HDC screenDC = CreateScreenDC();
  HBITMAP fromScreen = CreateCompatibleBitmap(screenDC, 3, 3);
  ASSERT_EQ(GetObject(fromScreen, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 16);
  EXPECT_EQ(GetDeviceCaps(screenDC, BITSPIXEL), 16);
  // Drawing reports success although no pixels are behind the context, and reading one back gives
  // CLR_INVALID.
  EXPECT_TRUE(PatBlt(screenDC, 0, 0, 10, 10, WHITENESS));
  EXPECT_EQ(GetPixel(screenDC, 0, 0), CLR_INVALID);
  DeleteDC(screenDC);
  for (HBITMAP h : {mono, screen, tiny, fromScreen}) DeleteObject(h);
  DeleteDC(mem);
  DeleteDC(surfaceDC);
  // Puts the shared screen format back for the tests that run after this one.
  SetScreenFormat(1024, 768, 32);
}

TEST(Bitmaps, DibSectionRowsArePaddedAndOrderedByTheHeightSign) {
  // Strides are rounded up to four bytes: 3 pixels of 24 bits take 9 bytes and pad to 12, and 33
  // pixels of 1 bit take 5 and pad to 8.
  struct Case {
    int width;
    int bpp;
    int stride;
  } cases[] = {{3, 8, 4}, {3, 24, 12}, {3, 1, 4}, {33, 1, 8}, {5, 4, 4}, {3, 16, 8}, {3, 32, 12}};
  for (const Case& k : cases) {
    Info info = MakeInfo(k.width, 2, k.bpp, false);
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(HDC{}, info.get(), DIB_RGB_COLORS, &bits);
    ASSERT_TRUE(bm);
    DIBSECTION ds;
    ASSERT_EQ(GetObject(bm, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidthBytes, k.stride);
    EXPECT_EQ(ds.dsBmih.biSizeImage, static_cast<DWORD>(k.stride * 2));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    DeleteObject(bm);
  }
  // A bottom-up section keeps its top row last in memory.
  Canvas c(1, 3, 32, false);
  SetPixel(c.dc(), 0, 0, RGB(0, 0, 9));
  std::uint32_t last;
  // Two strides in lies the third and last row in memory, which is row 0 of the picture.
  std::memcpy(&last, c.bits() + 2 * c.stride(), 4);
  EXPECT_EQ(last, 9u);
}

TEST(Bitmaps, GetDIBitsAndSetDIBitsRoundTripAcrossFormats) {
  Canvas c(3, 2);
  SetPixel(c.dc(), 0, 0, RGB(255, 0, 0));
  SetPixel(c.dc(), 2, 1, RGB(0, 0, 255));
  // Describe only.
  Info q{};
  // With a bit count of 0 and no buffer, GetDIBits just fills in the header from the bitmap.
  q.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  ASSERT_GT(GetDIBits(c.dc(), c.bitmap(), 0, 2, {}, q.get(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(q.bmiHeader.biBitCount, 32);
  EXPECT_EQ(q.bmiHeader.biWidth, 3);
  // As a bottom-up 24-bit DIB: the last row comes first.
  Info i24 = MakeInfo(3, 2, 24, false);
  // Three pixels of three bytes take 9 bytes, padded to 12 per row, so 24 is the exact size and
  // the 23 below is one byte short.
  std::vector<BYTE> bits(2 * 12);
  ASSERT_EQ(GetDIBits(c.dc(), c.bitmap(), 0, 2, bits, i24.get(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(bits[6], 255);  // row 1 (bottom) pixel 2: blue
  // 12 skips the bottom row, and 2 is the red byte of a pixel stored as blue, green, red.
  EXPECT_EQ(bits[12 + 2], 255);  // row 0 (top) pixel 0: red
  std::vector<BYTE> tooShort(23);
  EXPECT_EQ(GetDIBits(c.dc(), c.bitmap(), 0, 2, tooShort, i24.get(), DIB_RGB_COLORS), 0);
  // And back into another bitmap.
  Canvas d(3, 2);
  ASSERT_EQ(SetDIBits(d.dc(), d.bitmap(), 0, 2, bits, i24.get(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(d.At(0, 0), 0xFF0000u);
  EXPECT_EQ(d.At(2, 1), 0x0000FFu);
  // To 1 bit: a black and white table and the nearest of the two.
  Info i1 = MakeInfo(3, 2, 1, true);
  std::vector<BYTE> mono(8);
  ASSERT_EQ(GetDIBits(c.dc(), c.bitmap(), 0, 2, mono, i1.get(), DIB_RGB_COLORS), 2);
  // The table was written into i1 by the call, with black at 0 and white at 1.
  EXPECT_EQ(i1.bmiColors[0].rgbRed, 0);
  EXPECT_EQ(i1.bmiColors[1].rgbRed, 255);
}

TEST(SurfaceContexts, DrawIntoForeignPixelsWithinTheBaseClip) {
  PixelSurface pixels(6, 4, 32);
  HDC dc = CreateSurfaceDC(&pixels);
  ASSERT_TRUE(dc);
  EXPECT_EQ(GetDCObjectType(dc), OBJ_DC);
  ASSERT_TRUE(SetSurfaceDCBaseClip(dc, RECT{1, 1, 3, 3}));
  // {1, 1, 3, 3} and {2, 0, 6, 4} meet in {2, 1, 3, 3}, which is column 2 in rows 1 and 2.
  IntersectClipRect(dc, 2, 0, 6, 4);  // the application's clip applies within it
  ASSERT_TRUE(PatBlt(dc, 0, 0, 6, 4, WHITENESS));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(pixels.Row(y)[4 * x], (x == 2 && (y == 1 || y == 2)) ? 0xFF : 0);
  RECT box;
  GetClipBox(dc, &box);
  EXPECT_EQ(box, (RECT{2, 1, 3, 3}));
  // Removes the base clip but not the application's, which still begins at x = 2. After the resize
  // to 2 x 2 it covers no pixel, so the next PatBlt succeeds without painting.
  ResetSurfaceDCBaseClip(dc);
  // The owner may resize its pixels between calls.
  pixels.Resize(2, 2, 32);
  ASSERT_TRUE(PatBlt(dc, 0, 0, 100, 100, WHITENESS));
  EXPECT_EQ(pixels.Row(1)[4 * 1], 0x00);  // outside the application's clip
  EXPECT_TRUE(DeleteDC(dc));
  // The surface belongs to the caller and outlives the context drawn through it.
  EXPECT_EQ(pixels.Width(), 2);
}

TEST(SurfaceContexts, AnswerAsAPrinterPageWhenTold) {
  PixelSurface page(2400, 3300, 24);
  HDC dc = CreateSurfaceDC(&page);
  ASSERT_TRUE(SetSurfaceDCDevice(dc, DT_RASPRINTER, 300, 300));
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2400);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 3300);
  // In millimetres: 2400 pixels at 300 per inch are 8 inches, and 8 * 25.4 = 203.2.
  EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 203);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
  EXPECT_FALSE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
  DeleteDC(dc);
}

TEST(Mapping, AnisotropicExtentsScaleShapesAndCopies) {
  Canvas c(40, 40);
  c.Fill(0);
  SetMapMode(c.dc(), MM_ANISOTROPIC);
  SetWindowExtEx(c.dc(), 100, 100, nullptr);
  // Viewport over window extent gives a scale of 200 / 100 = 2 on both axes.
  SetViewportExtEx(c.dc(), 200, 200, nullptr);
  SetViewportOrgEx(c.dc(), 4, 4, nullptr);
  // Five logical units become ten pixels starting at the viewport origin 4, so pixels 4..13 are
  // white and 14 is not.
  ASSERT_TRUE(PatBlt(c.dc(), 0, 0, 5, 5, WHITENESS));
  EXPECT_EQ(c.At(4, 4), 0xFFFFFFu);
  EXPECT_EQ(c.At(13, 13), 0xFFFFFFu);
  EXPECT_EQ(c.At(14, 14), 0u);
  EXPECT_EQ(c.At(3, 3), 0u);
  POINT p{10, 10};
  LPtoDP(c.dc(), &p, 1);
  // 10 * 2 + 4 = 24. The inverse call below subtracts the origin before dividing.
  EXPECT_EQ(p, (POINT{24, 24}));
  DPtoLP(c.dc(), &p, 1);
  EXPECT_EQ(p, (POINT{10, 10}));
  // Isotropic keeps both axes at the smaller scale.
  SetMapMode(c.dc(), MM_ISOTROPIC);
  SetWindowExtEx(c.dc(), 100, 100, nullptr);
  // The axes ask for scales of 2 and 1. The smaller wins, so the viewport width is cut from 200 to
  // 100.
  SetViewportExtEx(c.dc(), 200, 100, nullptr);
  SIZE ext;
  GetViewportExtEx(c.dc(), &ext);
  EXPECT_EQ(ext, (SIZE{100, 100}));
  // MM_TEXT sets the scale back to 1 but keeps the viewport origin, so 10 maps to 10 + 4 = 14.
  SetMapMode(c.dc(), MM_TEXT);
  p = {10, 10};
  LPtoDP(c.dc(), &p, 1);
  EXPECT_EQ(p, (POINT{14, 14}));
}

TEST(Handles, StaleAndWrongHandlesAreRefused) {
  HDC dc = CreateCompatibleDC(HDC{});
  DeleteDC(dc);
  EXPECT_FALSE(PatBlt(dc, 0, 0, 1, 1, WHITENESS));
  EXPECT_EQ(GetTextColor(dc), CLR_INVALID);
  HDC fresh = CreateCompatibleDC(HDC{});
  EXPECT_NE(fresh.value, dc.value);  // the slot's generation moved on
  EXPECT_FALSE(SelectObject(fresh, HGDIOBJ{0x12345}));
  HRGN r = CreateRectRgn(0, 0, 1, 1);
  // Wrapping a region's handle as an HBRUSH does not make it a brush: the call must check the kind
  // of object behind it.
  EXPECT_FALSE(FillRect(fresh, nullptr, HBRUSH{r}));
  DeleteObject(r);
  DeleteDC(fresh);
}

}  // namespace
