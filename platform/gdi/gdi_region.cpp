// Regions (bands of spans) and the clipping calls of a context.

#include <cmath>

#include "platform/gdi/gdi_internal.h"

namespace plat {
namespace gdi {

// Swaps reversed edges, so {10, 0, 2, 5} becomes {2, 0, 10, 5}. Rectangles of zero width or height
// stay empty.
RECT Normalized(RECT r) {
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  return r;
}

bool IntersectRects(const RECT& a, const RECT& b, RECT* out) {
  // The result is built in a local first, so `out` may be the same object as `a` or `b`. Edges are
  // half-open: [0, 10) and [10, 20) only touch and count as no overlap.
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) {
    *out = {0, 0, 0, 0};
    return false;
  }
  *out = r;
  return true;
}

// Except for RGN_COPY, the result is sorted, disjoint and free of touching neighbours, whatever
// the order or overlap of the inputs. Region relies on this form for Bounds, Type and comparison.
// RGN_COPY hands back `a` as it is.
std::vector<Span> CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, int mode) {
  std::vector<Span> out;
  if (mode == RGN_COPY) return a;
  auto inside = [mode](bool x, bool y) {
    switch (mode) {
      case RGN_AND: return x && y;
      case RGN_OR: return x || y;
      case RGN_XOR: return x != y;
      case RGN_DIFF: return x && !y;
      default: return x;
    }
  };
  // Sweep over the edges of both lists; spans within one list may overlap,
  // so each list keeps a depth count.
  std::vector<std::pair<int, int>> ev;  // (x, change of depth: +-1 for a, +-2 for b)
  ev.reserve((a.size() + b.size()) * 2);
  for (const Span& s : a) {
    // A reversed span would lower the depth before raising it and so cut into other spans of the
    // same list.
    if (s.left >= s.right) continue;
    ev.push_back({s.left, 1});
    ev.push_back({s.right, -1});
  }
  for (const Span& s : b) {
    if (s.left >= s.right) continue;
    // Steps of 2 tell edges of `b` from edges of `a` once both are sorted in one list; the sweep
    // halves them again.
    ev.push_back({s.left, 2});
    ev.push_back({s.right, -2});
  }
  std::sort(ev.begin(), ev.end());
  int depthA = 0, depthB = 0;
  bool was = false;
  int start = 0;
  for (std::size_t k = 0; k < ev.size();) {
    int x = ev[k].first;
    // All edges at one x are applied before the state is tested. Under RGN_OR, [0, 5) and [5, 9)
    // keep the depth at 1 across x = 5 and come out as the single span [0, 9).
    while (k < ev.size() && ev[k].first == x) {
      int e = ev[k].second;
      if (e == 1 || e == -1) depthA += e;
      else depthB += e / 2;
      ++k;
    }
    // Example for RGN_DIFF with a = [0, 10) and b = [3, 5): inside from 0, outside at 3 gives [0,
    // 3), inside again at 5, outside at 10 gives [5, 10). After the last edge both depths are 0,
    // so no span is left open.
    bool now = inside(depthA > 0, depthB > 0);
    if (now && !was) start = x;
    if (!now && was && x > start) {
      if (!out.empty() && out.back().right == start) out.back().right = x;
      else out.push_back({start, x});
    }
    was = now;
  }
  return out;
}

// Accepts corners in either order. An empty rectangle gives a region without bands, which is how
// emptiness is represented.
Region Region::FromRect(int left, int top, int right, int bottom) {
  Region r;
  RECT n = Normalized({ClampCoord(left), ClampCoord(top), ClampCoord(right), ClampCoord(bottom)});
  if (n.left < n.right && n.top < n.bottom) r.bands_.push_back({n.top, n.bottom, {{n.left, n.right}}});
  return r;
}

// Must be called from top to bottom. Empty input is dropped and a band that continues the previous
// one with equal spans extends it: rows 3 and 4, both with [2, 8), become one band [3, 5). This
// keeps every stored band non-empty and gives equal shapes equal bands.
void Region::Append(int top, int bottom, std::vector<Span>&& spans) {
  if (spans.empty() || top >= bottom) return;
  if (!bands_.empty() && bands_.back().bottom == top && bands_.back().spans == spans) {
    bands_.back().bottom = bottom;
    return;
  }
  bands_.push_back({top, bottom, std::move(spans)});
}

Region Region::FromRows(int top, const std::vector<std::vector<Span>>& rows) {
  Region r;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The union with an empty list is there to sort the row and merge overlapping or touching
    // spans, which Append does not do itself.
    std::vector<Span> s = CombineSpans(rows[i], {}, RGN_OR);
    int y = top + static_cast<int>(i);
    r.Append(y, y + 1, std::move(s));
  }
  return r;
}

// Cuts the plane at each top and bottom found in either region. Between two neighbouring cuts both
// inputs have constant spans, so one CombineSpans call settles the strip. Bands [0, 10) and [5,
// 15) give the strips 0 to 5, 5 to 10 and 10 to 15.
Region Region::Combine(const Region& a, const Region& b, int mode) {
  if (mode == RGN_COPY) return a;
  std::vector<int> ys;
  ys.reserve((a.bands_.size() + b.bands_.size()) * 2);
  for (const Band& x : a.bands_) {
    ys.push_back(x.top);
    ys.push_back(x.bottom);
  }
  for (const Band& x : b.bands_) {
    ys.push_back(x.top);
    ys.push_back(x.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // The result is built apart from the inputs, so a caller may assign it back to one of them, as
  // CombineRgn and the clip calls do.
  Region out;
  // A lasting empty list lets `sa` and `sb` be plain references, with no copy of the spans for
  // each strip.
  static const std::vector<Span> kNone;
  // Bands and cuts both rise, so these indices move forward without ever restarting.
  std::size_t ia = 0, ib = 0;
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    int y0 = ys[k], y1 = ys[k + 1];
    while (ia < a.bands_.size() && a.bands_[ia].bottom <= y0) ++ia;
    while (ib < b.bands_.size() && b.bands_[ib].bottom <= y0) ++ib;
    // The current band ends below y0. If it also starts at or above y0 it covers the whole strip,
    // because its own edges are among the cuts; otherwise the strip lies in a gap.
    const std::vector<Span>& sa = (ia < a.bands_.size() && a.bands_[ia].top <= y0) ? a.bands_[ia].spans : kNone;
    const std::vector<Span>& sb = (ib < b.bands_.size() && b.bands_[ib].top <= y0) ? b.bands_[ib].spans : kNone;
    // None of the modes makes something out of two empty inputs.
    if (sa.empty() && sb.empty()) continue;
    out.Append(y0, y1, CombineSpans(sa, sb, mode));
  }
  return out;
}

RECT Region::Bounds() const {
  if (bands_.empty()) return {0, 0, 0, 0};
  // Relies on each band having at least one span and on spans being sorted, so the first holds the
  // left edge and the last the right edge.
  RECT r{bands_.front().spans.front().left, bands_.front().top, bands_.front().spans.back().right,
         bands_.back().bottom};
  for (const Band& b : bands_) {
    r.left = std::min(r.left, b.spans.front().left);
    r.right = std::max(r.right, b.spans.back().right);
  }
  return r;
}

// Counting bands and spans works because Append merges equal neighbours; a rectangle split into
// two bands would be reported as complex.
int Region::Type() const {
  if (bands_.empty()) return NULLREGION;
  return (bands_.size() == 1 && bands_[0].spans.size() == 1) ? SIMPLEREGION : COMPLEXREGION;
}

void Region::Offset(int dx, int dy) {
  for (Band& b : bands_) {
    // The sum is made in 64 bits, so a large offset is clamped instead of overflowing int.
    b.top = ClampCoord(std::int64_t{b.top} + dy);
    b.bottom = ClampCoord(std::int64_t{b.bottom} + dy);
    for (Span& s : b.spans) {
      s.left = ClampCoord(std::int64_t{s.left} + dx);
      s.right = ClampCoord(std::int64_t{s.right} + dx);
    }
  }
}

// Binary search for the first band that ends below y, followed by a check that it has begun. With
// bands [0, 5) and [8, 10), y = 6 finds the second, whose top 8 is too low on the screen, so the
// answer is null. The pointer is good until the region changes.
const Band* Region::BandAt(int y) const {
  auto it = std::upper_bound(bands_.begin(), bands_.end(), y, [](int v, const Band& b) { return v < b.bottom; });
  if (it == bands_.end() || it->top > y) return nullptr;
  return &*it;
}

bool Region::Contains(int x, int y) const {
  const Band* b = BandAt(y);
  if (!b) return false;
  for (const Span& s : b->spans)
    if (x >= s.left && x < s.right) return true;
  return false;
}

bool Region::Intersects(const RECT& r) const {
  // A rectangle with swapped corners tests the same as its upright form.
  RECT n = Normalized(r);
  for (const Band& b : bands_) {
    if (b.bottom <= n.top || b.top >= n.bottom) continue;
    for (const Span& s : b.spans)
      if (s.right > n.left && s.left < n.right) return true;
  }
  return false;
}

// Gives disjoint rectangles, one for each span of each band, ordered from top to bottom and then
// left to right.
std::vector<RECT> Region::Rects() const {
  std::vector<RECT> out;
  for (const Band& b : bands_)
    for (const Span& s : b.spans) out.push_back({s.left, b.top, s.right, b.bottom});
  return out;
}

// Compares structure, not coverage. The two agree because FromRect, FromRows and Combine store a
// shape in one merged form.
bool operator==(const Region& a, const Region& b) {
  if (a.bands_.size() != b.bands_.size()) return false;
  for (std::size_t i = 0; i < a.bands_.size(); ++i) {
    if (a.bands_[i].top != b.bands_[i].top || a.bands_[i].bottom != b.bands_[i].bottom ||
        a.bands_[i].spans != b.bands_[i].spans)
      return false;
  }
  return true;
}

namespace {

HRGN NewRegion(Region r) {
  InitStockObjects();
  auto o = std::make_unique<RegionObj>();
  o->rgn = std::move(r);
  return HRGN{AddObject(std::move(o))};
}

// Span of row y of the ellipse inscribed in [l, r) x [t, b), sampled at
// pixel centres; false when the row misses it.
bool EllipseRow(double l, double t, double r, double b, int y, int* x0, int* x1) {
  double a = (r - l) / 2, bb = (b - t) / 2;
  if (a <= 0 || bb <= 0) return false;
  double cy = (t + b) / 2, cx = (l + r) / 2;
  // Sampled at pixel centres; a row too thin for any centre keeps the
  // middle pixel (or two), so thin ellipses reach their top and bottom.
  double dy = (y + 0.5 - cy) / bb;
  double q = 1 - dy * dy;
  // Rejecting negative q here keeps the square root below from producing NaN.
  if (q < 0 || y < t || y >= b) return false;
  // Example for the box [0, 4) x [0, 4), row 0: dy = -0.75, q = 0.4375, half is about 1.32, giving
  // the span [1, 3). Row 1 has half about 1.94 and gives the full [0, 4).
  double half = a * std::sqrt(q);
  *x0 = static_cast<int>(std::ceil(cx - half - 0.5));
  *x1 = static_cast<int>(std::floor(cx + half - 0.5)) + 1;
  if (*x1 <= *x0) {
    // A centre on a pixel boundary keeps the pixels on both sides, one inside a pixel keeps that
    // pixel: cx = 3 gives [2, 4), cx = 3.5 gives [3, 4).
    int k = static_cast<int>(std::floor(cx));
    *x0 = (k == cx) ? k - 1 : k;
    *x1 = k + 1;
  }
  return *x1 > *x0;
}

Region RoundRectRegion(int left, int top, int right, int bottom, int cw, int ch) {
  RECT n = Normalized({ClampCoord(left), ClampCoord(top), ClampCoord(right), ClampCoord(bottom)});
  cw = ClampCoord(cw);
  ch = ClampCoord(ch);
  // A corner ellipse may be as large as the whole box but no larger. At exactly that size the
  // shape is a full ellipse, which CreateEllipticRgn makes use of.
  cw = std::min(std::abs(cw), n.right - n.left);
  ch = std::min(std::abs(ch), n.bottom - n.top);
  if (n.left >= n.right || n.top >= n.bottom) return {};
  std::int64_t rows = std::int64_t{n.bottom} - n.top;
  // Each row gets its own span list, so the height is limited to 65536 rows before they are
  // allocated.
  if (rows > (1 << 16)) {
    // Huge shapes: only the straight middle matters for clipping purposes.
    return Region::FromRect(n);
  }
  std::vector<std::vector<Span>> out(static_cast<std::size_t>(rows));
  for (int y = n.top; y < n.bottom; ++y) {
    // Full width is the default for the rows between the corners, and for the whole shape when a
    // corner size is 0.
    int x0 = n.left, x1 = n.right;
    if (cw > 0 && ch > 0) {
      int a0, a1;
      // The left edge comes from the left corner ellipse and the right edge from the right one. In
      // a 20 x 10 box with 4 x 4 corners, row 0 gives [1, 3) and [17, 19), so the row is [1, 19);
      // rows 2 to 7 are straight. With an odd corner height, ch / 2 rounds down and the middle row
      // of the ellipse is left at full width.
      if (y < n.top + ch / 2) {
        if (EllipseRow(n.left, n.top, n.left + cw, n.top + ch, y, &a0, &a1)) x0 = a0;
        else continue;
        if (EllipseRow(n.right - cw, n.top, n.right, n.top + ch, y, &a0, &a1)) x1 = a1;
      } else if (y >= n.bottom - ch / 2) {
        if (EllipseRow(n.left, n.bottom - ch, n.left + cw, n.bottom, y, &a0, &a1)) x0 = a0;
        else continue;
        if (EllipseRow(n.right - cw, n.bottom - ch, n.right, n.bottom, y, &a0, &a1)) x1 = a1;
      }
    }
    if (x1 > x0) out[static_cast<std::size_t>(y - n.top)].push_back({x0, x1});
  }
  // FromRows folds the equal rows of the straight middle into one band.
  return Region::FromRows(n.top, out);
}

}  // namespace

// Polygon scan conversion shared with the shapes: spans of each row
// [top, bottom) for pixels whose points (x, y) lie inside, left and top
// edges included.
std::vector<std::vector<Span>> PolygonRows(const POINT* pts, const INT* counts, int polygons, int fillMode, int top,
                                           int bottom, int left, int right) {
  std::vector<std::vector<Span>> rows(static_cast<std::size_t>(std::max(0, bottom - top)));
  struct Edge {
    std::int64_t x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  const POINT* p = pts;
  for (int k = 0; k < polygons; ++k) {
    int n = counts[k];
    for (int i = 0; i < n; ++i) {
      // The modulo joins the last point to the first, so callers need not repeat it. A count of 0
      // skips the loop and the division with it.
      POINT a = p[i], b = p[(i + 1) % n];
      // Horizontal edges cross no row, and would divide by zero in the interpolation below.
      if (a.y == b.y) continue;
      // Edges are stored with the upper end first; `dir` keeps the original direction, which the
      // winding rule needs.
      if (a.y < b.y) edges.push_back({a.x, a.y, b.x, b.y, 1});
      else edges.push_back({b.x, b.y, a.x, a.y, -1});
    }
    // The points of all polygons lie in one array, one polygon after the other.
    p += n;
  }
  std::vector<std::pair<double, int>> xs;
  for (int y = top; y < bottom; ++y) {
    xs.clear();
    for (const Edge& e : edges) {
      // The lower end is excluded, so where one edge ends and the next goes on downwards, the
      // shared vertex counts once.
      if (y < e.y0 || y >= e.y1) continue;
      // Example: the edge from (0, 0) to (10, 4) crosses row 2 at x = 5.
      double x = e.x0 + static_cast<double>(e.x1 - e.x0) * (y - e.y0) / static_cast<double>(e.y1 - e.y0);
      xs.push_back({x, e.dir});
    }
    if (xs.size() < 2) continue;
    std::sort(xs.begin(), xs.end());
    auto& row = rows[static_cast<std::size_t>(y - top)];
    int wind = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += xs[i].second;
      // Two nested squares drawn in the same direction cross a row at 0, 2, 6 and 8 with winding
      // 1, 2, 1. WINDING fills all three gaps; the other rule fills the first and third and leaves
      // the hole. Spans may touch, so callers building a region pass them through FromRows.
      bool in = fillMode == WINDING ? wind != 0 : (i % 2) == 0;
      if (!in) continue;
      double a = std::max<double>(xs[i].first, left - 1), b = std::min<double>(xs[i + 1].first, right + 1);
      // Rounding both ends up includes a left edge that falls on a pixel and excludes such a right
      // edge: 2.0 to 6.0 covers pixels 2 to 5. Shapes sharing an edge thus neither overlap nor
      // leave a gap.
      int x0 = static_cast<int>(std::ceil(a)), x1 = static_cast<int>(std::ceil(b));
      if (x1 > x0) row.push_back({x0, x1});
    }
  }
  return rows;
}

}  // namespace gdi

using namespace gdi;

// An empty rectangle still gives a handle, to an empty region.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return NewRegion(Region::FromRect(left, top, right, bottom));
}
HRGN CreateRectRgnIndirect(const RECT* r) {
  if (!r) return HRGN{};
  return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
  return NewRegion(RoundRectRegion(left, top, right, bottom, cornerWidth, cornerHeight));
}
HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  RECT n = Normalized({ClampCoord(left), ClampCoord(top), ClampCoord(right), ClampCoord(bottom)});
  // An ellipse is a rounded rectangle whose corner size equals its box.
  return NewRegion(RoundRectRegion(n.left, n.top, n.right, n.bottom, n.right - n.left, n.bottom - n.top));
}
HRGN CreateEllipticRgnIndirect(const RECT* r) {
  if (!r) return HRGN{};
  return CreateEllipticRgn(r->left, r->top, r->right, r->bottom);
}
HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode) {
  if (!points || !counts || polygons <= 0) return HRGN{};
  // Summed in 64 bits, so large counts cannot wrap before the limit is checked. All counts are
  // checked before any point is read.
  std::int64_t total = 0;
  // Starts inside out, so the first point sets all four sides.
  RECT box{kCoordLimit, kCoordLimit, -kCoordLimit, -kCoordLimit};
  std::vector<POINT> clamped;
  for (int k = 0; k < polygons; ++k) {
    if (counts[k] < 0) return HRGN{};
    total += counts[k];
  }
  if (total > (1 << 20)) return HRGN{};
  for (std::int64_t i = 0; i < total; ++i) {
    POINT q{ClampCoord(points[i].x), ClampCoord(points[i].y)};
    clamped.push_back(q);
    box.left = std::min(box.left, q.x);
    box.top = std::min(box.top, q.y);
    box.right = std::max(box.right, q.x);
    box.bottom = std::max(box.bottom, q.y);
  }
  // With no points the box is still inside out and must not be used. This case and shapes more
  // than 65536 rows tall return a handle to an empty region, not a null handle.
  if (total == 0 || box.bottom - box.top > (1 << 16)) return NewRegion({});
  auto rows = PolygonRows(clamped.data(), counts, polygons, fillMode, box.top, box.bottom, box.left, box.right);
  return NewRegion(Region::FromRows(box.top, rows));
}
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (count < 0) return HRGN{};
  INT c = count;
  return CreatePolyPolygonRgn(points, &c, 1, fillMode);
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  RegionObj* d = GetAs<RegionObj>(dest, ObjType::Region);
  RegionObj* ra = GetAs<RegionObj>(a, ObjType::Region);
  if (!d || !ra || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  // Handled before `b` is looked up, so a copy works with a null second region.
  if (mode == RGN_COPY) {
    d->rgn = ra->rgn;
    return d->rgn.Type();
  }
  RegionObj* rb = GetAs<RegionObj>(b, ObjType::Region);
  if (!rb) return ERROR;
  // `dest` may be the same region as `a` or `b`; the result is complete before it is assigned.
  d->rgn = Region::Combine(ra->rgn, rb->rgn, mode);
  return d->rgn.Type();
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  RegionObj* r = GetAs<RegionObj>(region, ObjType::Region);
  if (!r) return FALSE;
  r->rgn = Region::FromRect(left, top, right, bottom);
  return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  RegionObj* r = GetAs<RegionObj>(region, ObjType::Region);
  if (!r) return ERROR;
  r->rgn.Offset(dx, dy);
  return r->rgn.Type();
}

int GetRgnBox(HRGN region, RECT* box) {
  RegionObj* r = GetAs<RegionObj>(region, ObjType::Region);
  if (!r || !box) return ERROR;
  *box = r->rgn.Bounds();
  return r->rgn.Type();
}

BOOL PtInRegion(HRGN region, int x, int y) {
  RegionObj* r = GetAs<RegionObj>(region, ObjType::Region);
  return r && r->rgn.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
  RegionObj* r = GetAs<RegionObj>(region, ObjType::Region);
  return r && rect && r->rgn.Intersects(*rect) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  RegionObj* ra = GetAs<RegionObj>(a, ObjType::Region);
  RegionObj* rb = GetAs<RegionObj>(b, ObjType::Region);
  if (!ra || !rb) return ERROR;
  return ra->rgn == rb->rgn ? TRUE : FALSE;
}

std::vector<RECT> GetRegionRects(HRGN region) {
  RegionObj* r = GetAs<RegionObj>(region, ObjType::Region);
  return r ? r->rgn.Rects() : std::vector<RECT>{};
}

// The region is taken in device units, with no mapping applied. The returned type describes the
// effective clip, which can differ from the region just selected.
int ExtSelectClipRgn(HDC h, HRGN region, int mode) {
  DC* dc = GetDC(h);
  if (!dc) return ERROR;
  RegionObj* r = GetAs<RegionObj>(region, ObjType::Region);
  if (!r) {
    if (mode != RGN_COPY) return ERROR;
    // Copying from no region removes the clip altogether, which is different from an empty clip
    // that hides everything.
    dc->st.clip.reset();
    dc->ClipChanged();
    return SIMPLEREGION;
  }
  if (mode == RGN_COPY || !dc->st.clip) {
    if (mode == RGN_COPY || mode == RGN_AND || mode == RGN_OR) {
      dc->st.clip = r->rgn;
    } else if (mode == RGN_DIFF || mode == RGN_XOR) {
      // Without a clip the whole surface is the clip.
      View v = dc->TargetView();
      dc->st.clip = Region::Combine(Region::FromRect(0, 0, v.width, v.height), r->rgn, mode);
    } else {
      return ERROR;
    }
  } else {
    // RGN_COPY was dealt with above, so the range ends at RGN_DIFF.
    if (mode < RGN_AND || mode > RGN_DIFF) return ERROR;
    dc->st.clip = Region::Combine(*dc->st.clip, r->rgn, mode);
  }
  // Every change to st.clip in these calls is followed by ClipChanged before EffectiveClip is
  // read; new code that touches the clip should keep that order.
  dc->ClipChanged();
  return dc->EffectiveClip().Type();
}

int SelectClipRgn(HDC h, HRGN region) { return ExtSelectClipRgn(h, region, RGN_COPY); }

namespace {
Region LogicalRectToDevice(DC& dc, int left, int top, int right, int bottom) {
  // The mapping may flip an axis, so the corners are put in order after conversion, not before.
  RECT d = Normalized({dc.XToDev(left), dc.YToDev(top), dc.XToDev(right), dc.YToDev(bottom)});
  return Region::FromRect(d);
}
}  // namespace

int IntersectClipRect(HDC h, int left, int top, int right, int bottom) {
  DC* dc = GetDC(h);
  if (!dc) return ERROR;
  Region r = LogicalRectToDevice(*dc, left, top, right, bottom);
  // With no clip set, the rectangle itself becomes the clip.
  dc->st.clip = dc->st.clip ? Region::Combine(*dc->st.clip, r, RGN_AND) : r;
  dc->ClipChanged();
  return dc->EffectiveClip().Type();
}

int ExcludeClipRect(HDC h, int left, int top, int right, int bottom) {
  DC* dc = GetDC(h);
  if (!dc) return ERROR;
  Region r = LogicalRectToDevice(*dc, left, top, right, bottom);
  // There must be something to subtract from, so a missing clip is first written out as the full
  // surface.
  if (!dc->st.clip) {
    View v = dc->TargetView();
    dc->st.clip = Region::FromRect(0, 0, v.width, v.height);
  }
  dc->st.clip = Region::Combine(*dc->st.clip, r, RGN_DIFF);
  dc->ClipChanged();
  return dc->EffectiveClip().Type();
}

int OffsetClipRgn(HDC h, int dx, int dy) {
  DC* dc = GetDC(h);
  if (!dc) return ERROR;
  if (dc->st.clip) {
    // Subtracting the mapped origin leaves the scale alone: if 5 maps to 110 and 0 maps to 100,
    // the clip moves by 10 device units.
    int ddx = dc->XToDev(dx) - dc->XToDev(0), ddy = dc->YToDev(dy) - dc->YToDev(0);
    dc->st.clip->Offset(ddx, ddy);
    dc->ClipChanged();
  }
  return dc->EffectiveClip().Type();
}

int GetClipBox(HDC h, RECT* box) {
  DC* dc = GetDC(h);
  if (!dc || !box) return ERROR;
  const Region& r = dc->EffectiveClip();
  RECT b = r.Bounds();
  *box = Normalized({dc->XToLog(b.left), dc->YToLog(b.top), dc->XToLog(b.right), dc->YToLog(b.bottom)});
  return r.Type();
}

int GetClipRgn(HDC h, HRGN region) {
  DC* dc = GetDC(h);
  RegionObj* r = GetAs<RegionObj>(region, ObjType::Region);
  // Results are -1 for a bad handle, 0 for no clip, in which case the region is left untouched,
  // and 1 when the clip was copied. What is copied is the selected clip in device units, not the
  // effective one.
  if (!dc || !r) return -1;
  if (!dc->st.clip) return 0;
  r->rgn = *dc->st.clip;
  return 1;
}

BOOL PtVisible(HDC h, int x, int y) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  return dc->EffectiveClip().Contains(dc->XToDev(x), dc->YToDev(y)) ? TRUE : FALSE;
}

BOOL RectVisible(HDC h, const RECT* rect) {
  DC* dc = GetDC(h);
  if (!dc || !rect) return FALSE;
  RECT d = Normalized({dc->XToDev(rect->left), dc->YToDev(rect->top), dc->XToDev(rect->right),
                       dc->YToDev(rect->bottom)});
  return dc->EffectiveClip().Intersects(d) ? TRUE : FALSE;
}

namespace {
// A region given in logical units, in device units, as far as it lies on
// the target: each device row samples the logical row it maps from.
Region RegionToDevice(DC& dc, const Region& r) {
  // Without a mapping the region is returned whole, not cut to the target; FillRegionWith clips it
  // later.
  if (dc.Identity()) return r;
  View v = dc.TargetView();
  std::vector<std::vector<Span>> rows(static_cast<std::size_t>(std::max(0, v.height)));
  for (int y = 0; y < v.height; ++y) {
    // Going from device rows back to logical ones leaves no gaps when the mapping enlarges:
    // several device rows then read the same band.
    const Band* b = r.BandAt(dc.YToLog(y));
    if (!b) continue;
    for (const Span& s : b->spans) {
      int a = dc.XToDev(s.left), e = dc.XToDev(s.right);
      // A mirrored x axis turns the span around. It also reverses the order of spans in the row,
      // which FromRows sorts out.
      if (e < a) std::swap(a, e);
      a = std::max(a, 0);
      e = std::min(e, v.width);
      if (a < e) rows[static_cast<std::size_t>(y)].push_back({a, e});
    }
  }
  return Region::FromRows(0, rows);
}

// `devRegion` must already be in device units. Having nothing to paint, through an empty paint or
// an invalid target, counts as success.
BOOL FillRegionWith(DC& dc, const Region& devRegion, const Paint& p) {
  if (p.none) return TRUE;
  View v = dc.TargetView();
  if (!v.Valid()) return TRUE;
  Region clip = Region::Combine(dc.EffectiveClip(), devRegion, RGN_AND);
  for (const RECT& rc : clip.Rects()) FillDeviceRect(dc, v, clip, rc, p);
  return TRUE;
}
}  // namespace

BOOL FillRgn(HDC h, HRGN region, HBRUSH brush) {
  DC* dc = GetDC(h);
  RegionObj* r = GetAs<RegionObj>(region, ObjType::Region);
  if (!dc || !r || !GetAs<BrushObj>(brush, ObjType::Brush)) return FALSE;
  View v = dc->TargetView();
  Paint p = BrushPaint(*dc, v, brush);
  // Sets the context's raster operation on the paint, so the fill combines with the pixels already
  // there as the context asks.
  p.rop2 = dc->st.rop2;
  return FillRegionWith(*dc, RegionToDevice(*dc, r->rgn), p);
}

BOOL PaintRgn(HDC h, HRGN region) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  return FillRgn(h, region, HBRUSH{dc->st.brush});
}

BOOL FrameRgn(HDC h, HRGN region, HBRUSH brush, int width, int height) {
  DC* dc = GetDC(h);
  RegionObj* r = GetAs<RegionObj>(region, ObjType::Region);
  if (!dc || !r || !GetAs<BrushObj>(brush, ObjType::Brush) || width <= 0 || height <= 0) return FALSE;
  // Converted before shrinking, so the frame width and height count device pixels and do not scale
  // with the mapping.
  Region dev = RegionToDevice(*dc, r->rgn);
  width = std::min(width, 1 << 16);
  height = std::min(height, 1 << 16);
  // The frame is the region minus the region shrunk by the frame sizes,
  // made by intersecting it with copies of itself moved each way.
  Region inner = dev;
  for (int k = 0; k < 4; ++k) {
    Region moved = dev;
    // Moves right, left, down and up in turn. For a span [0, 10) and width 2, the copies [2, 12)
    // and [-2, 8) cut the inner part to [2, 8), and the difference leaves [0, 2) and [8, 10).
    moved.Offset(k == 0 ? width : k == 1 ? -width : 0, k == 2 ? height : k == 3 ? -height : 0);
    inner = Region::Combine(inner, moved, RGN_AND);
  }
  Region frame = Region::Combine(dev, inner, RGN_DIFF);
  View v = dc->TargetView();
  Paint p = BrushPaint(*dc, v, brush);
  return FillRegionWith(*dc, frame, p);
}

BOOL InvertRgn(HDC h, HRGN region) {
  DC* dc = GetDC(h);
  RegionObj* r = GetAs<RegionObj>(region, ObjType::Region);
  if (!dc || !r) return FALSE;
  // R2_NOT inverts the destination and ignores the source colour, so the 0 passed here has no
  // effect.
  return FillRegionWith(*dc, RegionToDevice(*dc, r->rgn), SolidPaint(0, R2_NOT));
}

}  // namespace plat
