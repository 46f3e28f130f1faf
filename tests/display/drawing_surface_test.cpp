/*
 * Checks how KSTDrawingSurface collects dirty rectangles and hands them to RedrawRect. The
 * subclass paints nothing and only records the rectangles it is given. Tests that flush set the
 * bounds first, because the flush drops what does not meet them, then compare the recorded calls
 * with the list still waiting.
 */
#include "display/drawing_surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records redraws; optionally dirties itself again while redrawing.
class RecordingSurface : public KSTDrawingSurface {
 public:
  std::vector<KSTRect> redrawn;
  // A negative right edge means nothing is to be dirtied during the next redraw.
  KSTRect dirtyDuringRedraw{0, 0, -1, -1};

  KSTDeviceContext* GetDeviceContext() override { return nullptr; }
  bool LockBits(void**, void**, plat::BITMAPINFO**, KSTRect&) override { return false; }
  void UnlockBits(bool) override {}
  int GetBitsPerPixel() override { return 32; }
  KSTRect ScrollRect(const KSTRect& r, int, int) override { return r; }
  void RedrawRect(const KSTRect& r) override {
    redrawn.push_back(r);
    if (dirtyDuringRedraw.right >= 0) {
      AddDirtyRect(dirtyDuringRedraw);
      // Used up after one redraw; otherwise the second flush of a test would queue the rectangle
      // again.
      dirtyDuringRedraw = KSTRect(0, 0, -1, -1);
    }
  }
};

TEST(KSTDrawingSurface, DirtyRectanglesMerge) {
  struct Case {
    std::vector<KSTRect> added;
    std::vector<KSTRect> want;
  } cases[] = {
      {{{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},  // touching edges stay apart
      {{{0, 0, 10, 10}, {5, 5, 15, 15}}, {{0, 0, 15, 15}}},
      // A new rectangle meeting both grows the later one only.
      {{{0, 0, 10, 10}, {20, 0, 30, 10}, {5, 0, 25, 5}}, {{0, 0, 10, 10}, {5, 0, 30, 10}}},
  };
  // In the last case the third rectangle joins the second, x from min(20, 5) to max(30, 25), and
  // the result is not merged again with the first, which it now overlaps.
  for (const Case& c : cases) {
    RecordingSurface s;
    for (const KSTRect& r : c.added) s.AddDirtyRect(r);
    EXPECT_EQ(s.GetDirtyRects(), c.want);
  }
}

TEST(KSTDrawingSurface, FlushRedrawsWholeRectanglesThatMeetTheBounds) {
  RecordingSurface s;
  s.SetBounds(KSTRect(0, 0, 100, 100));
  s.AddDirtyRect(KSTRect(200, 200, 210, 210));  // outside: dropped
  s.AddDirtyRect(KSTRect(90, 90, 120, 120));    // crosses: redrawn whole
  s.Flush();
  EXPECT_EQ(s.redrawn, (std::vector<KSTRect>{{90, 90, 120, 120}}));
  EXPECT_TRUE(s.GetDirtyRects().empty());
}

TEST(KSTDrawingSurface, RectanglesDirtiedDuringAFlushWaitForTheNext) {
  RecordingSurface s;
  s.SetBounds(KSTRect(0, 0, 100, 100));
  s.AddDirtyRect(KSTRect(0, 0, 10, 10));
  s.dirtyDuringRedraw = KSTRect(50, 50, 60, 60);
  s.Flush();
  EXPECT_EQ(s.redrawn.size(), 1u);
  ASSERT_EQ(s.GetDirtyRects().size(), 1u);
  s.Flush();
  EXPECT_EQ(s.redrawn.back(), KSTRect(50, 50, 60, 60));
}

TEST(KSTDrawingSurface, MoveKeepsTheSize) {
  RecordingSurface s;
  s.SetBounds(KSTRect(10, 10, 30, 40));
  s.MoveTo(100, 5, false);
  // Width 20 and height 30 are kept: 100 + 20 = 120 and 5 + 30 = 35.
  EXPECT_EQ(s.GetBounds(), KSTRect(100, 5, 120, 35));
  EXPECT_EQ(s.GetOrigin(), KSTPoint(100, 5));
}

}  // namespace
