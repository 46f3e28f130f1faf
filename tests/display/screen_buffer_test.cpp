/*
 * Tests the off-screen surfaces behind a run view and the layout that places a page in the window.
 * Objects draw into a screen buffer; rectangles marked dirty there are merged, passed on to the
 * view and redrawn by Flush. The bitmap surfaces are checked for size, origin and pixel locks,
 * both as device-dependent bitmaps and as DIB sections. Layout turns a design rectangle and a
 * client size into a page rectangle and an offset. Coordinates are those of the page, so they must
 * be shifted by a surface's origin before they address a bitmap pixel.
 */
#include "display/object_surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/run_view.h"
#include "engine/page_instance.h"
#include "objects/graphical_object.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"
#include "tests/support/graphical_test_object.h"
#include "tests/support/recording_app.h"

namespace {

using namespace plat;

using kst_test::TestGraphicalObject;

// A run view without a window that shows a bare instance.
class WindowlessView : public KSTRunView {
 public:
  WindowlessView() : KSTRunView(KSTObjectCode{0, 3, 1}) {}
  // Sets the protected members directly, so no page has to be loaded. The view keeps only a
  // pointer, so the instance must stay alive while the view is used.
  void Show(KSTPageInstance* instance, const KSTRect& design) {
    mInstance = instance;
    mDesignRect = design;
  }
  void SetArea(const KSTRect& area, bool keepAspect) {
    mChapterArea = area;
    mKeepAspect = keepAspect;
  }
};

// Lets a test choose which sides of the page may stretch; by default neither does.
class StretchInstance : public KSTPageInstance {
 public:
  bool IsWidthStretchable() override { return width; }
  bool IsHeightStretchable() override { return height; }
  bool width = false, height = false;
};

COLORREF Pixel(KSTBitmapObjectSurface& s, int x, int y) {
  KSTDeviceContext* dc = s.GetDeviceContext();
  const KSTPoint origin = dc->GetOrigin();
  // Turns a page point into a bitmap pixel: with the origin at (100, 50), page point (102, 52) is
  // pixel (2, 2).
  return GetPixel(dc->GetTarget(), x - origin.x, y - origin.y);
}

class ScreenBufferTest : public ::testing::Test {
 protected:
  kst_test::RecordingApp app;
  WindowlessView view;
  KSTPageInstance instance;
  std::vector<std::string> log;

};


TEST_F(ScreenBufferTest, RepaintStartsAtTheTopmostObjectOpaqueOverTheWholeRectangle) {
  // bottom to top: A opaque over the page, B opaque in the middle, C clear
  // over everything.
  instance.InsertAfter(new TestGraphicalObject("A", {0, 0, 100, 100}, true, RGB(255, 0, 0), &log), nullptr);
  // Inserting after the current top child puts each new object above the others; the null of the
  // first call started the list.
  instance.InsertAfter(new TestGraphicalObject("B", {20, 20, 60, 60}, true, RGB(0, 255, 0), &log),
                       instance.GetTopChild());
  instance.InsertAfter(new TestGraphicalObject("C", {0, 0, 100, 100}, false, RGB(0, 0, 255), &log),
                       instance.GetTopChild());
  view.Show(&instance, {0, 0, 120, 120});
  KSTScreenBuffer buffer(&view, {0, 0, 120, 120}, false);

  struct Case {
    KSTRect rect;
    std::vector<std::string> presented;
    bool whiteFill;
  } cases[] = {
      {{30, 30, 40, 40}, {"B", "C"}, false},
      {{20, 20, 60, 60}, {"B", "C"}, false},       // the last pixel (59, 59) is inside B
      {{20, 20, 61, 60}, {"A", "B", "C"}, false},  // (60, 59) is not
      {{0, 0, 100, 100}, {"A", "B", "C"}, false},
      {{90, 90, 110, 110}, {"A", "B", "C"}, true},  // nothing covers it
  };
  // B is presented for the last rectangle although it does not touch it. The covering test only
  // picks where to start, and every object above that point is then presented.
  for (const Case& c : cases) {
    // The objects append to one shared log, so each case needs it empty.
    log.clear();
    buffer.RedrawRect(c.rect);
    EXPECT_EQ(log, c.presented) << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
    if (c.whiteFill) {
      // Both A and C end at 100, so the white at (105, 105) can only come from the fill.
      EXPECT_EQ(Pixel(buffer, 105, 105), RGB(255, 255, 255));
    }
  }
  buffer.ReleaseDCs();
  // The objects point to log, which is destroyed before instance because it is declared later.
  // They are removed here while it still exists.
  instance.DeleteObjects();
}

TEST_F(ScreenBufferTest, WithoutAPageInstanceNothingIsDrawn) {
  KSTScreenBuffer buffer(&view, {0, 0, 10, 10}, false);
  buffer.RedrawRect({0, 0, 10, 10});
  EXPECT_EQ(Pixel(buffer, 5, 5), RGB(0, 0, 0));  // still the black of a new bitmap
}

TEST_F(ScreenBufferTest, DirtyRectanglesReachTheViewAndEveryOneIsRedrawnOnce) {
  view.Show(&instance, {0, 0, 100, 100});
  KSTScreenBuffer buffer(&view, {0, 0, 100, 100}, false);
  buffer.Flush();
  EXPECT_TRUE(buffer.GetDirtyRects().empty());
  // The qualified call runs the base version and skips any override. It empties the view's list,
  // so that only the rectangles added below are compared.
  view.KSTDrawingSurface::Flush();
  KSTDeviceContext* dc = buffer.GetDeviceContext();
  // The instance has no objects, so a redraw leaves white. Painting everything black first makes
  // each redrawn pixel visible.
  dc->PatBlt(0, 0, 100, 100, BLACKNESS);
  buffer.AddDirtyRect({0, 0, 10, 10});
  buffer.AddDirtyRect({5, 5, 15, 15});
  buffer.AddDirtyRect({50, 50, 60, 60});
  // The first two overlap and become their bounding box, which also takes in corners that neither
  // had, such as (12, 2). The third touches nothing and stays apart.
  const std::vector<KSTRect> merged{{0, 0, 15, 15}, {50, 50, 60, 60}};
  EXPECT_EQ(buffer.GetDirtyRects(), merged);
  EXPECT_EQ(view.GetDirtyRects(), merged);
  buffer.Flush();
  EXPECT_EQ(Pixel(buffer, 1, 1), RGB(255, 255, 255));
  // This point lies outside both merged rectangles, so the black shows that Flush did not redraw
  // the whole buffer.
  EXPECT_EQ(Pixel(buffer, 30, 30), RGB(0, 0, 0));
}

// Surface geometry and locks -------------------------------------------------

class SurfaceTest : public ::testing::TestWithParam<bool> {
 protected:
  kst_test::RecordingApp app;
};

TEST_P(SurfaceTest, OriginBoundsAndSizes) {
  // The suite runs twice: false makes a device-dependent bitmap, true a DIB section.
  const bool dib = GetParam();
  KSTBitmapObjectSurface s(nullptr, nullptr, dib, 32, true);
  struct Case {
    KSTRect bounds;
    int width, height;
  } cases[] = {
      {{100, 50, 200, 150}, 100, 100},
      {{0, 0, -1, -1}, 1, 1},       // unset bounds make a 1 x 1 bitmap
      {{10, 10, 5, 30}, 1, 1},      // never a negative size
      {{10, 30, 20, 10}, 10, 1},
      {{0, 0, 20000, 8}, 16384, 8}, // cut to the largest side
  };
  for (const Case& c : cases) {
    // One surface is resized again and again, so no size may linger from the case before. A
    // negative width makes both sides 1, even with the 20 rows of {10, 10, 5, 30}, while a
    // negative height leaves the width of 10 alone.
    s.SetBounds(c.bounds);
    EXPECT_EQ(s.GetBitmapWidth(), c.width) << c.bounds.right;
    EXPECT_EQ(s.GetBitmapHeight(), c.height) << c.bounds.right;
  }
  // Drawing at a page point lands on the bitmap pixel that matches it, in
  // colour and in the mask; MoveTo carries the origin along.
  s.SetBounds({100, 50, 200, 150});
  KSTDeviceContext* dc = s.GetDeviceContext();
  ASSERT_NE(dc, nullptr);
  dc->SelectSolidPen(RGB(10, 20, 30));
  dc->SelectSolidBrush(RGB(10, 20, 30));
  dc->DrawRectangle({100, 50, 102, 52});
  EXPECT_EQ(GetPixel(dc->GetTarget(), 0, 0), RGB(10, 20, 30));
  // The rectangle covers pixels 0 and 1 in each direction; its right and bottom edges are
  // exclusive, so (2, 2) is still black.
  EXPECT_EQ(GetPixel(dc->GetTarget(), 2, 2), RGB(0, 0, 0));
  // White in the mask marks a pixel that has been drawn on.
  EXPECT_EQ(GetPixel(dc->GetMaskDC(), 1, 1), RGB(255, 255, 255));
  s.MoveTo(300, 400, false);
  EXPECT_EQ(s.GetBounds(), KSTRect(300, 400, 400, 500));
  EXPECT_EQ(s.GetDeviceContext()->GetOrigin(), KSTPoint(300, 400));
}

TEST_P(SurfaceTest, LocksAnswerOnlyThePixelsTheBitmapHas) {
  const bool dib = GetParam();
  KSTBitmapObjectSurface s(nullptr, nullptr, dib, 32, true);
  s.SetBounds({10, 10, 50, 30});
  struct Case {
    KSTRect asked;
    bool locks;
    KSTRect answered;  // device-dependent surfaces; DIB sections answer the whole bounds
  } cases[] = {
      {{12, 12, 20, 20}, true, {12, 12, 20, 20}},
      {{0, 0, 20, 20}, true, {10, 10, 20, 20}},
      {{40, 25, 90, 90}, true, {40, 25, 50, 30}},
      {{60, 60, 70, 70}, false, {}},
  };
  for (const Case& c : cases) {
    void* bits = nullptr;
    void* mask = nullptr;
    BITMAPINFO* header = nullptr;
    KSTRect r = c.asked;
    // The rectangle goes in as the wish and comes back as what was locked. A device-dependent
    // surface cuts {0, 0, 20, 20} to {10, 10, 20, 20}. A DIB section gives its whole bounds, even
    // for a rectangle entirely outside them, so callers must address pixels by the answered
    // rectangle.
    const bool locked = s.LockBits(&bits, &mask, &header, r);
    if (dib) {
      EXPECT_TRUE(locked);
      EXPECT_EQ(r, KSTRect(10, 10, 50, 30));
    } else {
      EXPECT_EQ(locked, c.locks) << c.asked.left;
      if (c.locks) {
        EXPECT_EQ(r, c.answered) << c.asked.left;
      }
    }
    if (locked) {
      ASSERT_NE(header, nullptr);
      EXPECT_EQ(header->bmiHeader.biWidth, r.Width());
      // The negative height means that the rows run from the top down, so bits points at the top
      // left pixel of the answered rectangle.
      EXPECT_EQ(header->bmiHeader.biHeight, -r.Height());
      EXPECT_NE(bits, nullptr);
      EXPECT_NE(mask, nullptr);
    } else {
      EXPECT_EQ(bits, nullptr);
      EXPECT_EQ(header, nullptr);
    }
    // Called after a failed lock too, so unlocking must cope with nothing being locked. False
    // discards the pixels instead of writing them back.
    s.UnlockBits(false);
  }
}

INSTANTIATE_TEST_SUITE_P(DeviceDependentAndDIB, SurfaceTest, ::testing::Values(false, true));

// The depth comes from the screen: set it for one test and put it back.
class ScreenDepth {
 public:
  explicit ScreenDepth(int bits) : saved_(GetScreenFormat()) { SetScreenFormat(saved_.width, saved_.height, bits); }
  // Restoring in the destructor also covers a test that a failed ASSERT leaves early.
  ~ScreenDepth() { SetScreenFormat(saved_.width, saved_.height, saved_.bitsPerPixel); }

 private:
  ScreenFormat saved_;
};

TEST(SurfaceLocks, SixteenBitRowsOfWidthOneModuloFourAreWidenedInsideTheBitmap) {
  kst_test::RecordingApp app;
  ScreenDepth depth(16);
  KSTBitmapObjectSurface s(nullptr, nullptr, false, 16, false);
  s.SetBounds({0, 0, 10, 4});
  ASSERT_FALSE(s.IsDIBSection());
  struct Case {
    KSTRect asked, answered;
  } cases[] = {
      {{0, 0, 5, 2}, {0, 0, 6, 2}},
      {{5, 0, 10, 2}, {4, 0, 10, 2}},  // at the right edge it grows to the left
      {{2, 0, 4, 2}, {2, 0, 4, 2}},
  };
  for (const Case& c : cases) {
    void* bits = nullptr;
    BITMAPINFO* header = nullptr;
    KSTRect r = c.asked;
    // Widths 5 and 5 leave remainder 1 and grow to 6; width 2 stays. In the second case the right
    // edge is already the bitmap's edge at 10, so left moves from 5 to 4. The extra column shifts
    // where the asked pixels begin in the row.
    ASSERT_TRUE(s.LockBits(&bits, nullptr, &header, r));
    EXPECT_EQ(r, c.answered) << c.asked.left << "," << c.asked.right;
    s.UnlockBits(false);
  }
}

TEST(SurfaceLocks, EightBitLockWithoutAPaletteFails) {
  kst_test::RecordingApp app;
  ScreenDepth depth(8);
  KSTBitmapObjectSurface s(nullptr, nullptr, false, 8, false);
  s.SetBounds({0, 0, 8, 8});
  // Any pointer that is not null will do: the lock has to overwrite it with null when it fails.
  void* bits = &app;
  BITMAPINFO* header = nullptr;
  KSTRect r(0, 0, 8, 8);
  EXPECT_FALSE(s.LockBits(&bits, nullptr, &header, r));
  EXPECT_EQ(bits, nullptr);
  // Even a request to copy back must do nothing when the lock has failed.
  s.UnlockBits(true);
}

TEST(SurfaceLocks, CopyBackWritesTheLockedPixels) {
  kst_test::RecordingApp app;
  KSTBitmapObjectSurface s(nullptr, nullptr, false, 32, false);
  s.SetBounds({0, 0, 8, 8});
  void* bits = nullptr;
  BITMAPINFO* header = nullptr;
  KSTRect r(2, 2, 4, 4);
  ASSERT_TRUE(s.LockBits(&bits, nullptr, &header, r));
  // The surface was made with 32 bits but the lock hands out 24, so code that walks the pixels
  // must step by three bytes here, as the header says.
  ASSERT_EQ(header->bmiHeader.biBitCount, 24);
  auto* p = static_cast<std::uint8_t*>(bits);
  p[0] = 30;  // blue, green, red of the first pixel
  p[1] = 20;
  p[2] = 10;
  s.UnlockBits(true);
  // The buffer starts at the corner of the locked rectangle, so its first pixel is (2, 2). Its
  // neighbour was not written and comes back black.
  EXPECT_EQ(Pixel(s, 2, 2), RGB(10, 20, 30));
  EXPECT_EQ(Pixel(s, 3, 2), RGB(0, 0, 0));
}

// Layout ---------------------------------------------------------------------

TEST(RunViewLayout, PagesAreFittedAndCentredInTheClientArea) {
  kst_test::RecordingApp app;
  struct Case {
    const char* what;
    KSTRect design;
    // An empty area stands for the whole client area.
    KSTRect area;
    bool keepAspect, stretchWidth;
    int width, height;
    KSTRect page;
    int offsetX, offsetY;
  } cases[] = {
      {"centred", {0, 0, 640, 480}, {}, false, false, 800, 600, {0, 0, 640, 480}, 80, 60},
      {"larger than the window", {0, 0, 640, 480}, {}, false, false, 500, 400, {0, 0, 640, 480}, 0, 0},
      {"exactly the page", {0, 0, 640, 480}, {}, false, false, 640, 480, {0, 0, 640, 480}, 0, 0},
      {"keep aspect", {0, 0, 400, 300}, {}, true, true, 1000, 1000, {0, 0, 1000, 750}, 0, 125},
      {"chapter area", {0, 0, 400, 300}, {0, 0, 500, 500}, false, true, 1000, 1000, {0, 0, 500, 300}, 250, 350},
      {"zero design width", {0, 0, 0, 300}, {}, true, true, 1000, 1000, {0, 0, 1000, 300}, 0, 350},
  };
  for (const Case& c : cases) {
    WindowlessView view;
    StretchInstance instance;
    instance.width = c.stretchWidth;
    view.Show(&instance, c.design);
    view.SetArea(c.area, c.keepAspect);
    // With aspect kept, 400 x 300 in 1000 x 1000 grows to 1000 x 750 and is centred by (1000 -
    // 750) / 2 = 125. In the chapter area case only the width stretches, to 500, and the page is
    // still centred in the full client area: (1000 - 500) / 2 = 250. A page larger than the window
    // gets offset 0, not a negative one. A design width of zero gives no ratio, so the height
    // stays 300.
    view.Layout(c.width, c.height, false, true);
    EXPECT_EQ(view.GetPageRect(), c.page) << c.what;
    EXPECT_EQ(view.GetOffsetX(), c.offsetX) << c.what;
    EXPECT_EQ(view.GetOffsetY(), c.offsetY) << c.what;
    // The view surface is the client area in page coordinates.
    EXPECT_EQ(view.GetBounds(), KSTRect(-c.offsetX, -c.offsetY, c.width - c.offsetX, c.height - c.offsetY)) << c.what;
    EXPECT_EQ(instance.GetLaidOutRect(), c.page) << c.what;
  }
}

TEST(RunViewLayout, ResizingACentredPageToItsOwnSizeCentresItAgain) {
  kst_test::RecordingApp app;
  WindowlessView view;
  KSTPageInstance instance;
  view.Show(&instance, {0, 0, 640, 480});
  view.Layout(800, 600, false, true);
  ASSERT_EQ(view.GetOffsetX(), 80);
  // The page rectangle is 640 x 480 already; the client size is what changed.
  EXPECT_TRUE(view.OnSize(0, 640, 480));
  EXPECT_EQ(view.GetOffsetX(), 0);
  EXPECT_EQ(view.GetOffsetY(), 0);
  // A minimised window is not laid out; the same size again changes nothing.
  EXPECT_FALSE(view.OnSize(SIZE_MINIMIZED, 0, 0));
  EXPECT_EQ(view.GetClientRect(), KSTRect(0, 0, 640, 480));
}

TEST(RunViewLayout, WithoutAnInstanceNothingIsLaidOut) {
  kst_test::RecordingApp app;
  WindowlessView view;
  view.Layout(800, 600, false, true);
  // The page rectangle keeps its unset value of -1, so Layout returned without storing anything.
  EXPECT_EQ(view.GetPageRect().left, -1);
}

}  // namespace

namespace {

TEST(GraphicalObjectSurface, BitmapIsAtMostTwiceItsOwnersSize) {
  kst_test::RecordingApp app;
  WindowlessView view;
  KSTBitmapObjectSurface owner(nullptr, nullptr, true, 24, false);
  owner.SetBounds({0, 0, 100, 50});
  TestGraphicalObject object("wide", {0, 0, 300, 40}, true, RGB(1, 2, 3));
  KSTBitmapGraphicalObjectSurface surface(&object, &owner, &view, 24, true, true);
  surface.SetBounds({0, 0, 300, 40});
  // Twice the owner's width of 100 cuts 300 to 200. The height of 40 is below twice 50 and stays.
  EXPECT_EQ(surface.GetBitmapWidth(), 200);
  EXPECT_EQ(surface.GetBitmapHeight(), 40);
  // A redraw paints the object into the surface.
  owner.KSTDrawingSurface::Flush();
  surface.Flush();
  EXPECT_EQ(object.paints, 1);
  EXPECT_EQ(Pixel(surface, 10, 10), RGB(1, 2, 3));
  // Invalidations reach the owner.
  owner.KSTDrawingSurface::Flush();
  surface.InvalidateOwner({5, 5, 10, 10});
  EXPECT_EQ(owner.GetDirtyRects(), std::vector<KSTRect>{KSTRect(5, 5, 10, 10)});
}

}  // namespace
