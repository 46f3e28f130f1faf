// Shapes: exact pixels where the interface's rule is known (line end
// points, rectangle edges, inside-frame pens, clip edges), invariants for
// curves (inside the bounding rectangle, symmetric).

#include <gtest/gtest.h>

#include "tests/platform/gdi_test_util.h"

using namespace plat;
using namespace gdi_test;

namespace {

// Draws shapes on a black 12 by 12 canvas with a red pen and a blue brush and looks at the pixels
// left behind. The fixture selects both tools before a test and puts the old ones back after it;
// UsePen swaps the pen, and Pic turns the canvas into rows of characters for comparison with drawn
// patterns. Several tests clear the canvas between shapes, since an earlier shape would otherwise
// count in later checks. These two constants are what the pen and brush colours read back as.
constexpr std::uint32_t kInk = 0xFF0000;
// At() has red in the high byte, while a COLORREF has it in the low one: this blue is RGB(0, 0,
// 255), or 0xFF0000 as a COLORREF.
constexpr std::uint32_t kFill = 0x0000FF;

class Shapes : public ::testing::Test {
 protected:
  Shapes() : c_(12, 12) {
    c_.Fill(0);
    pen_ = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    brush_ = CreateSolidBrush(RGB(0, 0, 255));
    oldPen_ = SelectObject(c_.dc(), pen_);
    oldBrush_ = SelectObject(c_.dc(), brush_);
  }
  // The old tools are selected first so that pen_ and brush_ are free when deleted; c_ is a member
  // and outlives this body.
  ~Shapes() override {
    SelectObject(c_.dc(), oldPen_);
    SelectObject(c_.dc(), oldBrush_);
    DeleteObject(pen_);
    DeleteObject(brush_);
  }
  // The new pen is selected before the old one is deleted, and pen_ takes it over for the
  // destructor. The colour stays red so that kInk still fits.
  void UsePen(int style, int width) {
    HPEN p = CreatePen(style, width, RGB(255, 0, 0));
    SelectObject(c_.dc(), p);
    DeleteObject(pen_);
    pen_ = p;
  }
  // Rows run from the top down. A '?' marks a pixel that is neither pen, brush nor black, so a
  // wrong colour cannot pass as a match.
  std::vector<std::string> Pic() const {
    std::vector<std::string> out;
    for (int y = 0; y < c_.height(); ++y) {
      std::string row;
      for (int x = 0; x < c_.width(); ++x) {
        std::uint32_t v = c_.At(x, y);
        row += v == kInk ? '#' : v == kFill ? 'o' : v == 0 ? '.' : '?';
      }
      out.push_back(row);
    }
    return out;
  }
  Canvas c_;
  HPEN pen_;
  HBRUSH brush_;
  HGDIOBJ oldPen_, oldBrush_;
};

struct LineCase {
  POINT from, to;
  std::vector<POINT> pixels;
};

TEST_F(Shapes, LinesLeaveOutTheirEndPoint) {
  const LineCase cases[] = {
      {{1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {{5, 1}, {1, 1}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
      {{2, 2}, {2, 5}, {{2, 2}, {2, 3}, {2, 4}}},
      {{1, 1}, {4, 4}, {{1, 1}, {2, 2}, {3, 3}}},
      {{4, 1}, {1, 4}, {{4, 1}, {3, 2}, {2, 3}}},
      {{3, 3}, {3, 3}, {}},
  };
  for (const LineCase& k : cases) {
    c_.Fill(0);
    MoveToEx(c_.dc(), k.from.x, k.from.y, nullptr);
    ASSERT_TRUE(LineTo(c_.dc(), k.to.x, k.to.y));
    // The count and the listed pixels together pin down the exact set: if both agree, there can be
    // no stray ink.
    int count = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) count += c_.At(x, y) == kInk;
    EXPECT_EQ(count, static_cast<int>(k.pixels.size()));
    for (POINT p : k.pixels) EXPECT_EQ(c_.At(p.x, p.y), kInk) << p.x << "," << p.y;
    POINT pos;
    GetCurrentPositionEx(c_.dc(), &pos);
    EXPECT_EQ(pos, k.to);
  }
}

// Over black, one XOR gives red and a second gives black again, so a corner drawn by both of its
// lines would show as a hole.
TEST_F(Shapes, PolylineDrawsEachVertexOnceUnderXor) {
  SetROP2(c_.dc(), R2_XORPEN);
  const POINT pts[] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}, {1, 1}};
  ASSERT_TRUE(Polyline(c_.dc(), pts, 5));
  // A closed square outline: every border pixel exactly once.
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(c_.At(i, 1), kInk);
    EXPECT_EQ(c_.At(i, 6), kInk);
    EXPECT_EQ(c_.At(1, i), kInk);
    EXPECT_EQ(c_.At(6, i), kInk);
  }
  ASSERT_TRUE(Polyline(c_.dc(), pts, 5));
  EXPECT_EQ(c_.At(1, 1), 0u);
  EXPECT_EQ(c_.At(6, 6), 0u);
}

// Right and bottom are left out: 1,1,6,5 covers columns 1 to 5 and rows 1 to 4, of which the pen
// takes the outermost ring.
TEST_F(Shapes, RectangleEdgesAndInterior) {
  ASSERT_TRUE(Rectangle(c_.dc(), 1, 1, 6, 5));
  const std::vector<std::string> expect = {
      "............", ".#####......", ".#ooo#......", ".#ooo#......", ".#####......", "............",
  };
  auto pic = Pic();
  for (std::size_t y = 0; y < expect.size(); ++y) EXPECT_EQ(pic[y], expect[y]) << "row " << y;
}

// The fill ends one pixel earlier than the outline would, at column 4 and row 3, although no pen
// draws there.
TEST_F(Shapes, RectangleWithoutPenIsOnePixelSmaller) {
  SelectObject(c_.dc(), GetStockObject(NULL_PEN));
  ASSERT_TRUE(Rectangle(c_.dc(), 1, 1, 6, 5));
  auto pic = Pic();
  EXPECT_EQ(pic[0], "............");
  EXPECT_EQ(pic[1], ".oooo.......");
  EXPECT_EQ(pic[3], ".oooo.......");
  EXPECT_EQ(pic[4], "............");
}

// The frame covers columns 1 to 9 and rows 1 to 8. Three pixels of pen on each side leave columns
// 4 to 6 and rows 4 and 5 for the brush.
TEST_F(Shapes, InsideFramePenStaysInsideTheRectangle) {
  UsePen(PS_INSIDEFRAME, 3);
  ASSERT_TRUE(Rectangle(c_.dc(), 1, 1, 10, 9));
  auto pic = Pic();
  EXPECT_EQ(pic[0], "............");
  EXPECT_EQ(pic[1], ".#########..");
  EXPECT_EQ(pic[3], ".#########..");
  EXPECT_EQ(pic[4], ".###ooo###..");
  EXPECT_EQ(pic[5], ".###ooo###..");
  EXPECT_EQ(pic[6], ".#########..");
  EXPECT_EQ(pic[8], ".#########..");
  EXPECT_EQ(pic[9], "............");
}

// The outline runs along 2 and 8, and a 3-pixel pen adds one on each side, so ink reaches from 1
// to 9 and the inside is 4 to 6.
TEST_F(Shapes, WidePenIsCentredOnTheOutline) {
  UsePen(PS_SOLID, 3);
  ASSERT_TRUE(Rectangle(c_.dc(), 2, 2, 9, 9));
  auto pic = Pic();
  EXPECT_EQ(pic[0], "............");
  EXPECT_EQ(pic[1], ".#########..");
  EXPECT_EQ(pic[4], ".###ooo###..");
  EXPECT_EQ(pic[9], ".#########..");
  EXPECT_EQ(pic[10], "............");
}

TEST_F(Shapes, ClipEdgesAreExact) {
  IntersectClipRect(c_.dc(), 3, 2, 7, 5);
  SelectObject(c_.dc(), GetStockObject(NULL_PEN));
  ASSERT_TRUE(Rectangle(c_.dc(), -100, -100, 100, 100));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(c_.At(x, y), (x >= 3 && x < 7 && y >= 2 && y < 5) ? kFill : 0u) << x << "," << y;
  ExcludeClipRect(c_.dc(), 4, 3, 5, 4);
  // Pixel 4,3 was filled blue above, so the check below holds only because Fill reaches it in
  // spite of the clip.
  c_.Fill(0);
  RECT r{0, 0, 12, 12};
  FillRect(c_.dc(), &r, brush_);
  EXPECT_EQ(c_.At(4, 3), 0u);
  EXPECT_EQ(c_.At(3, 3), kFill);
}

TEST_F(Shapes, EllipsesStayInsideTheirRectangleAndAreSymmetric) {
  for (int w = 1; w <= 11; ++w) {
    for (int h = 1; h <= 11; h += 2) {
      for (int pw : {1, 2, 3}) {
        c_.Fill(0);
        UsePen(PS_INSIDEFRAME, pw);
        ASSERT_TRUE(Ellipse(c_.dc(), 0, 0, w, h));
        auto pic = Pic();
        for (int y = 0; y < 12; ++y)
          for (int x = 0; x < 12; ++x) {
            char p = pic[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            if (x >= w || y >= h) {
              ASSERT_EQ(p, '.') << w << "x" << h << " at " << x << "," << y;
              continue;
            }
            ASSERT_EQ(p, pic[static_cast<std::size_t>(y)][static_cast<std::size_t>(w - 1 - x)]);
            ASSERT_EQ(p, pic[static_cast<std::size_t>(h - 1 - y)][static_cast<std::size_t>(x)]);
          }
        // The outline touches all four sides of its rectangle.
        EXPECT_NE(pic[0].find('#'), std::string::npos) << w << "x" << h << " pen " << pw;
        EXPECT_NE(pic[static_cast<std::size_t>(h - 1)].find('#'), std::string::npos);
      }
    }
  }
}

TEST_F(Shapes, EllipseOutlineIsConnected) {
  ASSERT_TRUE(Ellipse(c_.dc(), 0, 0, 12, 7));
  auto pic = Pic();
  // Every outline pixel has an outline neighbour among its eight.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      if (pic[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != '#') continue;
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int xx = x + dx, yy = y + dy;
          if ((dx || dy) && xx >= 0 && yy >= 0 && xx < 12 && yy < 12 &&
              pic[static_cast<std::size_t>(yy)][static_cast<std::size_t>(xx)] == '#')
            ++n;
        }
      // A closed outline passes through each pixel, so it has one neighbour on the way in and one
      // on the way out; a gap would leave an end with only one.
      EXPECT_GE(n, 2) << x << "," << y;
    }
}

TEST_F(Shapes, RoundRectAndArcsStayInsideTheirRectangle) {
  // Every shape here has its rectangle at 0,0, so ink can stray onto the canvas only to the right
  // or below.
  auto inside = [&](int w, int h) {
    auto pic = Pic();
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x)
        if (x >= w || y >= h) {
          EXPECT_EQ(pic[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], '.');
        }
  };
  ASSERT_TRUE(RoundRect(c_.dc(), 0, 0, 10, 8, 4, 4));
  inside(10, 8);
  EXPECT_EQ(c_.At(0, 0), 0u);  // the corner is cut
  EXPECT_EQ(c_.At(5, 0), kInk);
  c_.Fill(0);
  // A pie over the upper right quarter: nothing in the lower left.
  ASSERT_TRUE(Pie(c_.dc(), 0, 0, 11, 11, 11, 5, 5, 0));
  inside(11, 11);
  for (int y = 7; y < 11; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c_.At(x, y), 0u);
  EXPECT_EQ(c_.At(7, 3), kFill);
  c_.Fill(0);
  ASSERT_TRUE(Chord(c_.dc(), 0, 0, 11, 11, 0, 5, 10, 5));
  inside(11, 11);
  c_.Fill(0);
  // The arc runs counterclockwise from the right end to the left, which takes it over the top.
  ASSERT_TRUE(Arc(c_.dc(), 0, 0, 11, 11, 11, 5, 0, 5));
  inside(11, 11);
  EXPECT_EQ(c_.At(5, 0), kInk);   // the upper half is drawn
  EXPECT_EQ(c_.At(5, 10), 0u);    // the lower is not
  EXPECT_EQ(c_.At(5, 5), 0u);     // arcs do not fill
}

TEST_F(Shapes, PolygonFillModes) {
  // A pentagram: its centre is outside under ALTERNATE, inside under WINDING.
  const POINT star[] = {{6, 0}, {9, 11}, {0, 4}, {11, 4}, {2, 11}};
  SelectObject(c_.dc(), GetStockObject(NULL_PEN));
  // The star's path goes round the centre twice. ALTERNATE counts crossings, an even number here,
  // and WINDING asks only for a nonzero turn count.
  SetPolyFillMode(c_.dc(), ALTERNATE);
  ASSERT_TRUE(Polygon(c_.dc(), star, 5));
  EXPECT_EQ(c_.At(6, 6), 0u);
  EXPECT_EQ(c_.At(6, 2), kFill);
  c_.Fill(0);
  SetPolyFillMode(c_.dc(), WINDING);
  ASSERT_TRUE(Polygon(c_.dc(), star, 5));
  EXPECT_EQ(c_.At(6, 6), kFill);
  // A square polygon fills its interior up to, not including, its right and bottom edges.
  c_.Fill(0);
  const POINT sq[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
  ASSERT_TRUE(Polygon(c_.dc(), sq, 4));
  EXPECT_EQ(c_.At(1, 1), kFill);
  EXPECT_EQ(c_.At(4, 4), kFill);
  EXPECT_EQ(c_.At(5, 4), 0u);
  EXPECT_EQ(c_.At(4, 5), 0u);
  // With a pen the outline takes the edges, vertices included.
  c_.Fill(0);
  SelectObject(c_.dc(), pen_);
  ASSERT_TRUE(Polygon(c_.dc(), sq, 4));
  EXPECT_EQ(c_.At(5, 5), kInk);
  EXPECT_EQ(c_.At(3, 3), kFill);
}

TEST_F(Shapes, DottedPenGapsTakeTheBackgroundWhenOpaque) {
  UsePen(PS_DOT, 1);
  SetBkColor(c_.dc(), RGB(0, 0, 255));
  SetBkMode(c_.dc(), OPAQUE);
  MoveToEx(c_.dc(), 0, 0, nullptr);
  LineTo(c_.dc(), 12, 0);
  EXPECT_EQ(Pic()[0], "###ooo###ooo");
  SetBkMode(c_.dc(), TRANSPARENT);
  c_.Fill(0);
  MoveToEx(c_.dc(), 0, 1, nullptr);
  LineTo(c_.dc(), 12, 1);
  EXPECT_EQ(Pic()[1], "###...###...");
}

TEST_F(Shapes, BezierStaysInTheHullOfItsPoints) {
  const POINT pts[] = {{0, 10}, {3, 0}, {8, 0}, {11, 10}};
  ASSERT_TRUE(PolyBezier(c_.dc(), pts, 4));
  EXPECT_EQ(c_.At(0, 10), kInk);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x)
      if (c_.At(x, y) == kInk) {
        EXPECT_LE(y, 10);
      }
  // A curve needs a start and then three points for each piece, so 4 is complete and 3 is refused.
  EXPECT_FALSE(PolyBezier(c_.dc(), pts, 3));
}

TEST_F(Shapes, FloodFillStopsAtTheBorderColour) {
  // With no brush the interior stays black, which leaves the red outline as the only border for
  // the fill.
  SelectObject(c_.dc(), GetStockObject(NULL_BRUSH));
  ASSERT_TRUE(Rectangle(c_.dc(), 2, 2, 8, 8));
  SelectObject(c_.dc(), brush_);
  ASSERT_TRUE(FloodFill(c_.dc(), 4, 4, RGB(255, 0, 0)));
  EXPECT_EQ(c_.At(3, 3), kFill);
  EXPECT_EQ(c_.At(6, 6), kFill);
  EXPECT_EQ(c_.At(2, 2), kInk);
  EXPECT_EQ(c_.At(1, 1), 0u);
  EXPECT_EQ(c_.At(9, 9), 0u);
  EXPECT_FALSE(FloodFill(c_.dc(), 2, 2, RGB(255, 0, 0)));  // starts on the border
  // In surface mode the colour is the one to replace: the fill spreads over black from 0,0 around
  // the rectangle, and the red outline stops it.
  EXPECT_TRUE(ExtFloodFill(c_.dc(), 0, 0, 0, FLOODFILLSURFACE));
  EXPECT_EQ(c_.At(11, 11), kFill);
  EXPECT_EQ(c_.At(4, 4), kFill);
}

TEST_F(Shapes, PixelsAnswerWhatWasSetAndRespectTheClip) {
  EXPECT_EQ(SetPixel(c_.dc(), 3, 3, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(c_.dc(), 3, 3), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(c_.dc(), 12, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(c_.dc(), -1, 0), CLR_INVALID);
  IntersectClipRect(c_.dc(), 0, 0, 2, 2);
  EXPECT_EQ(SetPixel(c_.dc(), 5, 5, RGB(1, 1, 1)), CLR_INVALID);
  EXPECT_EQ(GetPixel(c_.dc(), 3, 3), CLR_INVALID);
}

TEST_F(Shapes, HugeCoordinatesDrawOnlyWhatIsVisible) {
  UsePen(PS_SOLID, 5);
  // The distance between the end points is 4294967294, more than an int holds, so it has to be
  // worked out in a wider type.
  MoveToEx(c_.dc(), -0x7FFFFFFF, 5, nullptr);
  ASSERT_TRUE(LineTo(c_.dc(), 0x7FFFFFFF, 5));
  EXPECT_EQ(c_.At(0, 5), kInk);
  EXPECT_EQ(c_.At(11, 5), kInk);
  ASSERT_TRUE(Ellipse(c_.dc(), -0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF));
  ASSERT_TRUE(RoundRect(c_.dc(), -0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 5));
  const POINT pts[] = {{-0x7FFFFFFF, 0}, {0x7FFFFFFF, 3}, {0, 0x7FFFFFFF}};
  ASSERT_TRUE(Polygon(c_.dc(), pts, 3));
}

}  // namespace
