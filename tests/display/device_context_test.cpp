/*
 * Checks the device context wrapper on memory bitmaps: the shift by its origin, the mask that
 * turns white where pixels land, clipping, saved state, direct access to bits, error codes, font
 * ownership and masked copies. The tests go through KSTDeviceContext and read the results back
 * from a Canvas, which owns the bitmaps. Each test makes its RecordingApp first, and each context
 * on a canvas is declared after that canvas, so it is destroyed while the bitmaps still exist.
 */
#include "display/device_context.h"

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "tests/support/recording_app.h"

namespace {

using namespace plat;

// A memory context on a 32-bit colour bitmap and one on a 1-bit mask,
// both cleared black.
struct Canvas {
  HDC colourDC, maskDC;
  HBITMAP colour, mask;
  HGDIOBJ oldColour, oldMask;
  int w, h;
  void* bits = nullptr;

  Canvas(int width, int height) : w(width), h(height) {
    colourDC = CreateCompatibleDC(HDC());
    maskDC = CreateCompatibleDC(HDC());
    // A memory context starts with a 1-bit bitmap, so a compatible bitmap
    // would be monochrome: use a 32-bit section.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the section top-down, so that row 0 in memory is the top row and
    // Colour can index by y directly.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    colour = CreateDIBSection(colourDC, &info, DIB_RGB_COLORS, &bits);
    mask = CreateBitmap(w, h, 1, 1, nullptr);
    oldColour = SelectObject(colourDC, colour);
    oldMask = SelectObject(maskDC, mask);
    PatBlt(colourDC, 0, 0, w, h, BLACKNESS);
    PatBlt(maskDC, 0, 0, w, h, BLACKNESS);
  }
  ~Canvas() {
    // The starting bitmaps go back in first, because GDI does not delete a bitmap that is still
    // selected into a context.
    SelectObject(colourDC, oldColour);
    SelectObject(maskDC, oldMask);
    DeleteObject(colour);
    DeleteObject(mask);
    DeleteDC(colourDC);
    DeleteDC(maskDC);
  }
  // Read from the bits: GetPixel answers nothing outside the clip.
  COLORREF Colour(int x, int y) {
    // Rows of 32-bit pixels need no padding, so the offset follows from the width alone: on a
    // canvas 16 wide, pixel (3, 2) starts at byte (2 * 16 + 3) * 4 = 140. The bytes lie as blue,
    // green, red.
    const auto* p = static_cast<const std::uint8_t*>(bits) + (y * w + x) * 4;
    return RGB(p[2], p[1], p[0]);
  }
  bool MaskWhite(int x, int y) { return GetPixel(maskDC, x, y) == RGB(255, 255, 255); }
  // The bounding box of non-black pixels, or empty.
  KSTRect Painted() {
    // The box starts inside out, so the first painted pixel sets all four edges. Right and bottom
    // are exclusive, hence the + 1 below. With nothing painted it stays inside out and is answered
    // as a default rectangle, which tests can compare with KSTRect().
    KSTRect box(w, h, 0, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (Colour(x, y) != RGB(0, 0, 0)) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max(box.right, x + 1);
          box.bottom = std::max(box.bottom, y + 1);
        }
    return box.IsEmpty() ? KSTRect() : box;
  }
};

TEST(KSTDeviceContext, DrawsAtCallerCoordinatesMinusOrigin) {
  kst_test::RecordingApp app;
  Canvas canvas(64, 48);
  KSTDeviceContext dc(canvas.colourDC);
  dc.SetMaskDC(canvas.maskDC);
  dc.SetOrigin(100, 50);
  dc.SelectSolidPen(RGB(255, 0, 0));
  dc.SelectSolidBrush(RGB(255, 0, 0));
  dc.DrawRectangle(KSTRect(110, 60, 150, 90));
  // Left is 110 - 100 = 10 and top is 60 - 50 = 10; right and bottom become 50 and 40. These are
  // exclusive, so (49, 39) is the last pixel whose mask turns white and (50, 40) stays black.
  EXPECT_EQ(canvas.Painted(), KSTRect(10, 10, 50, 40));
  EXPECT_TRUE(canvas.MaskWhite(10, 10));
  EXPECT_TRUE(canvas.MaskWhite(49, 39));
  EXPECT_FALSE(canvas.MaskWhite(50, 40));
  EXPECT_FALSE(canvas.MaskWhite(9, 10));
}

TEST(KSTDeviceContext, WithoutMaskEveryMaskOperationIsHarmless) {
  kst_test::RecordingApp app;
  Canvas canvas(8, 8);
  KSTDeviceContext dc(canvas.colourDC);
  dc.FillMaskWhite(KSTRect(0, 0, 8, 8));
  dc.FillMaskBlack(KSTRect(0, 0, 8, 8));
  dc.SetMaskPixelWhite(1, 1);
  dc.SelectMaskPen(true, 1, PS_SOLID);
  dc.SelectMaskBrush(true);
  // A non-null start value shows that LockMask itself writes null when there is no mask, rather
  // than leaving the pointer as it was.
  void* maskBits = reinterpret_cast<void*>(1);
  BITMAPINFO* header = nullptr;
  dc.LockMask(&maskBits, &header, KSTRect(0, 0, 4, 4));
  EXPECT_EQ(maskBits, nullptr);
  EXPECT_EQ(canvas.Painted(), KSTRect());
}

TEST(KSTDeviceContext, ClipNarrowsAndDisjointClipsDrawNothing) {
  kst_test::RecordingApp app;
  Canvas canvas(40, 40);
  KSTDeviceContext dc(canvas.colourDC);
  // (0, 0, -1, -1) means no clip at all, which differs from an empty clip: without a clip
  // everything is drawn, with an empty one nothing is.
  EXPECT_EQ(dc.GetClipBox(), KSTRect(0, 0, -1, -1));
  dc.SetOrigin(5, 5);
  dc.SetClipRect(KSTRect(10, 10, 30, 30));
  EXPECT_EQ(dc.GetClipBox(), KSTRect(10, 10, 30, 30));
  dc.SetClipRect(KSTRect(20, 0, 40, 40));
  // A new clip is intersected with the one in force: left max(10, 20) = 20, top max(10, 0) = 10,
  // right min(30, 40) = 30, bottom min(30, 40) = 30. The box is answered in the caller's
  // coordinates, with the origin (5, 5) still set.
  EXPECT_EQ(dc.GetClipBox(), KSTRect(20, 10, 30, 30));

  dc.SetClipRect(KSTRect(100, 100, 110, 110));  // misses: an empty clip
  dc.SelectSolidBrush(RGB(0, 255, 0));
  dc.SelectSolidPen(RGB(0, 255, 0));
  dc.DrawRectangle(KSTRect(0, 0, 40, 40));
  EXPECT_EQ(canvas.Painted(), KSTRect());

  dc.SetClipRect(KSTRect(0, 0, -1, -1));  // removes it
  EXPECT_EQ(dc.GetClipBox(), KSTRect(0, 0, -1, -1));
  dc.DrawRectangle(KSTRect(5, 5, 45, 45));
  EXPECT_EQ(canvas.Painted(), KSTRect(0, 0, 40, 40));
}

TEST(KSTDeviceContext, StateRestoresOriginAndClip) {
  kst_test::RecordingApp app;
  Canvas canvas(40, 40);
  KSTDeviceContext dc(canvas.colourDC);
  dc.SetClipRect(KSTRect(0, 0, 20, 20));
  {
    // Origin and clip are changed several times, with a removal in between, so the end of the
    // scope must bring back the state at its start and not merely undo the last change.
    KSTDeviceContextState state(dc);
    dc.SetOrigin(3, 4);
    dc.SetClipRect(KSTRect(5, 5, 10, 10));
    dc.SetOrigin(-7, 2);
    dc.ClearClip();
    dc.SetClipRect(KSTRect(1, 1, 2, 2));
  }
  EXPECT_EQ(dc.GetOrigin(), KSTPoint(0, 0));
  EXPECT_EQ(dc.GetClipBox(), KSTRect(0, 0, 20, 20));
  {
    // A context that had no clip must return to having none, not to an empty clip.
    KSTDeviceContext plain(canvas.colourDC);
    {
      KSTDeviceContextState state(plain);
      plain.SetClipRect(KSTRect(1, 1, 5, 5));
    }
    EXPECT_EQ(plain.GetClipBox(), KSTRect(0, 0, -1, -1));
  }
}

TEST(KSTDeviceContext, LockBitsGivesTopDownPixelsAndCopiesBack) {
  kst_test::RecordingApp app;
  Canvas canvas(16, 16);
  KSTDeviceContext dc(canvas.colourDC);
  dc.SetMaskDC(canvas.maskDC);
  SetPixel(canvas.colourDC, 3, 2, RGB(10, 20, 30));

  void* bits = nullptr;
  void* mask = nullptr;
  BITMAPINFO* header = nullptr;
  dc.LockBits(&bits, &mask, &header, KSTRect(2, 2, 6, 4));
  ASSERT_NE(bits, nullptr);
  ASSERT_NE(mask, nullptr);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->bmiHeader.biWidth, 4);
  EXPECT_EQ(header->bmiHeader.biHeight, -2);
  EXPECT_EQ(header->bmiHeader.biBitCount, 24);  // above 8 bits is given as 24
  auto* row0 = static_cast<std::uint8_t*>(bits);
  // Canvas pixel (3, 2) lies at column 1 of row 0 in the locked rectangle, which starts at (2, 2).
  // At three bytes a pixel it takes bytes 3 to 5.
  EXPECT_EQ(row0[3], 30);  // pixel (1, 0) of the section: blue, green, red
  EXPECT_EQ(row0[4], 20);
  EXPECT_EQ(row0[5], 10);
  row0[0] = 255;  // pixel (2, 2) becomes blue
  dc.UnlockBits(true);
  EXPECT_EQ(canvas.Colour(2, 2), RGB(0, 0, 255));

  dc.LockBits(&bits, &mask, &header, KSTRect(2, 2, 2, 10));  // zero width
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(header, nullptr);
  // Unlocking after a lock that gave no bits must be harmless, so callers may pair the two calls
  // without testing the result.
  dc.UnlockBits(true);
}

TEST(KSTDeviceContext, FailuresAreReportedWithTheirCodes) {
  kst_test::RecordingApp app;
  Canvas canvas(4, 4);
  KSTDeviceContext dc(canvas.colourDC);
  dc.SelectPalette(HPALETTE());
  ASSERT_FALSE(app.windowErrors.empty());
  EXPECT_EQ(app.windowErrors.back(), 6);
}

TEST(KSTDeviceContext, DeleteFontKeepsAFontItDidNotMake) {
  kst_test::RecordingApp app;
  Canvas canvas(4, 4);
  LOGFONTA lf{};
  lf.lfHeight = -12;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Liberation Sans");
  HFONT shared = CreateFontIndirectA(&lf);
  ASSERT_TRUE(shared);
  {
    KSTDeviceContext dc(canvas.colourDC);
    dc.SelectFont(shared);
    dc.DeleteFont();
    // Selected again so that the context is destroyed with the font still in it: neither
    // DeleteFont nor the destructor may delete a font that the caller made.
    dc.SelectFont(shared);
  }
  // Still a live font: its owner can use and delete it.
  EXPECT_EQ(GetObjectType(shared), static_cast<DWORD>(OBJ_FONT));
  EXPECT_TRUE(DeleteObject(shared));
}

}  // namespace

namespace {

// Copies between two canvases: plain (same size and stretched), through the
// source's mask, through an extra mask; the destination's mask turns white
// where pixels landed.
TEST(KSTDeviceContextCopy, PlainAndMaskedCopies) {
  kst_test::RecordingApp app;
  struct Case {
    const char* what;
    bool sourceMask, extraMask;
    KSTRect source, dest;
    KSTRect painted;      // non-black area of the destination
    bool destMaskWhite;   // at the destination's (dest.left, dest.top)
  } cases[] = {
      {"plain", false, false, {100, 100, 110, 110}, {0, 0, 10, 10}, {0, 0, 10, 10}, true},
      {"stretched", false, false, {100, 100, 110, 110}, {0, 0, 20, 20}, {0, 0, 20, 20}, true},
      // The source mask is white only over its left half.
      {"source mask", true, false, {100, 100, 110, 110}, {0, 0, 10, 10}, {0, 0, 5, 10}, true},
      // The extra mask is white only over its top half.
      {"extra mask", false, true, {100, 100, 110, 110}, {0, 0, 10, 10}, {0, 0, 10, 5}, true},
      {"both masks", true, true, {100, 100, 110, 110}, {0, 0, 10, 10}, {0, 0, 5, 5}, true},
      {"empty source", false, false, {110, 100, 110, 110}, {0, 0, 10, 10}, {}, false},
  };
  for (const Case& c : cases) {
    // New canvases for each case keep pixels and mask marks of one copy out of the next.
    Canvas from(10, 10), to(20, 20), extra(10, 10);
    PatBlt(from.colourDC, 0, 0, 10, 10, WHITENESS);
    KSTDeviceContext source(from.colourDC);
    source.SetOrigin(100, 100);
    if (c.sourceMask) {
      PatBlt(from.maskDC, 0, 0, 5, 10, WHITENESS);
      source.SetMaskDC(from.maskDC);
    }
    // This context has no colour surface and serves only to carry the extra mask. Its origin
    // matches the source's, so the source rectangle at (100, 100) falls on the mask's pixel (0,
    // 0).
    KSTDeviceContext extraDC(HDC{});
    extraDC.SetOrigin(100, 100);
    if (c.extraMask) {
      PatBlt(extra.maskDC, 0, 0, 10, 5, WHITENESS);
      extraDC.SetMaskDC(extra.maskDC);
    }
    KSTDeviceContext dest(to.colourDC);
    dest.SetMaskDC(to.maskDC);
    source.CopyTo(dest, c.extraMask ? &extraDC : nullptr, c.source, c.dest);
    EXPECT_EQ(to.Painted(), c.painted) << c.what;
    EXPECT_EQ(to.MaskWhite(c.dest.left, c.dest.top), c.destMaskWhite) << c.what;
    // Column 7 lies in the black half of the source mask, so the destination's mask must stay
    // black there: it marks the pixels that were copied, not the whole target rectangle.
    if (c.sourceMask && !c.extraMask) {
      EXPECT_FALSE(to.MaskWhite(7, 2)) << c.what;
    }
  }
}

}  // namespace
