// Shapes: lines with the interface's end-point rule, styled and wide pens,
// rectangles, ellipses, arcs, chords, pies, polygons, Béziers, flood fill
// and pixels. Every shape gathers its pixels into span sets first, so each
// pixel is painted once whatever the binary raster operation.

#include <cmath>

#include "platform/gdi/gdi_internal.h"

namespace plat {
namespace gdi {

// ---- Span sets and painting ---------------------------------------------------

SpanSet::SpanSet(const RECT& box) : box_(box) {
  // A box with bottom above top gives zero rows instead of a negative size. Row i of the set holds
  // device row box.top + i, and the other methods rely on that offset.
  int rows = std::max(0, box.bottom - box.top);
  rows_.resize(static_cast<std::size_t>(rows));
}

// Spans are half-open, [x0, x1). The ends arrive as 64-bit values and are cut to the box before
// they are narrowed to int, so callers may pass positions far outside it. With a box from 0 to
// 100, a span of -5 to 300 is stored as 0 to 100.
void SpanSet::Add(int y, std::int64_t x0, std::int64_t x1) {
  if (y < box_.top || y >= box_.bottom) return;
  x0 = std::max<std::int64_t>(x0, box_.left);
  x1 = std::min<std::int64_t>(x1, box_.right);
  if (x0 >= x1) return;
  rows_[static_cast<std::size_t>(y - box_.top)].push_back({static_cast<int>(x0), static_cast<int>(x1)});
  // New spans are simply appended, so a row may be unsorted and overlapping until Normalize runs.
  normalized_ = false;
}

// Sorts each row by left edge, then merges in place with k as the last finished span. For example
// {5,8}, {1,3}, {3,6} sorts to {1,3}, {3,6}, {5,8} and ends as the single span {1,8}.
void SpanSet::Normalize() {
  if (normalized_) return;
  for (auto& row : rows_) {
    if (row.size() < 2) continue;
    std::sort(row.begin(), row.end(), [](const Span& a, const Span& b) { return a.left < b.left; });
    std::size_t k = 0;
    for (std::size_t i = 1; i < row.size(); ++i) {
      // Because spans are half-open, equality means the two touch without a gap, so they are
      // joined as well.
      if (row[i].left <= row[k].right) row[k].right = std::max(row[k].right, row[i].right);
      else row[++k] = row[i];
    }
    row.resize(k + 1);
  }
  normalized_ = true;
}

// Both sets are normalized first so that CombineSpans gets sorted, disjoint rows, which is why
// other cannot be const. The two boxes may differ: rows are matched by device y, and a row outside
// the other box is left as it is.
void SpanSet::Subtract(SpanSet& other) {
  Normalize();
  other.Normalize();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    int y = box_.top + static_cast<int>(i);
    if (rows_[i].empty() || y < other.box_.top || y >= other.box_.bottom) continue;
    const auto& o = other.rows_[static_cast<std::size_t>(y - other.box_.top)];
    if (!o.empty()) rows_[i] = CombineSpans(rows_[i], o, RGN_DIFF);
  }
}

bool SpanSet::Empty() const {
  for (const auto& r : rows_)
    if (!r.empty()) return false;
  return true;
}

namespace {

// Does no clipping of its own: x0 < x1 must hold and both must lie inside the view, because the
// 8-bit case turns the difference into an unsigned length for memset.
void FillRow(const View& v, int y, int x0, int x1, const Paint& p) {
  // A solid colour in copy mode does not depend on what is already there, so the row is written
  // without reading the destination. Everything else takes the pixel-by-pixel path below.
  if (p.solid && p.rop2 == R2_COPYPEN) {
    std::uint8_t* row = v.Row(y);
    switch (v.fmt.bpp) {
      case 8: std::memset(row + x0, static_cast<int>(p.raw & 0xFF), static_cast<std::size_t>(x1 - x0)); return;
      case 32: {
        std::uint32_t val = p.raw;
        for (int x = x0; x < x1; ++x) std::memcpy(row + 4 * x, &val, 4);
        return;
      }
      default:
        for (int x = x0; x < x1; ++x) v.Set(x, y, p.raw);
        return;
    }
  }
  // The raster operation works on a whole 32-bit value, and an inverting one can set bits above
  // those of the pixel, so the result is masked before it is stored.
  const std::uint32_t mask = v.fmt.PixelMask();
  for (int x = x0; x < x1; ++x) {
    bool paint;
    std::uint32_t pv = p.At(x, y, &paint);
    // The paint can declare a pixel transparent, in which case the destination stays untouched
    // whatever the raster operation.
    if (!paint) continue;
    v.Set(x, y, ApplyRop2(p.rop2, pv, v.Get(x, y)) & mask);
  }
}

// Cuts [x0, x1) against each clip span of the band that covers row y. An empty or reversed range
// is harmless, since the a < e test drops it.
void PaintRowClipped(const View& v, const Region& clip, int y, int x0, int x1, const Paint& p) {
  const Band* b = clip.BandAt(y);
  if (!b) return;
  for (const Span& s : b->spans) {
    int a = std::max(s.left, x0), e = std::min(s.right, x1);
    if (a < e) FillRow(v, y, a, e, p);
  }
}

}  // namespace

void PaintSpans(DC&, const View& v, const Region& clip, SpanSet& spans, const Paint& p) {
  if (p.none || !v.Valid()) return;
  // Overlaps must be merged before painting: under R2_XORPEN a pixel covered by two spans would be
  // inverted twice and so come out unchanged.
  spans.Normalize();
  const RECT& box = spans.Box();
  auto& rows = spans.Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int y = box.top + static_cast<int>(i);
    if (y < 0 || y >= v.height) continue;
    for (const Span& s : rows[i]) PaintRowClipped(v, clip, y, std::max(0, s.left), std::min(v.width, s.right), p);
  }
}

// A rectangle cannot overlap itself, so it goes row by row straight to the clipped painter without
// a span set.
void FillDeviceRect(DC&, const View& v, const Region& clip, const RECT& r, const Paint& p) {
  if (p.none || !v.Valid()) return;
  int y0 = std::max(0, r.top), y1 = std::min(v.height, r.bottom);
  int x0 = std::max(0, r.left), x1 = std::min(v.width, r.right);
  for (int y = y0; y < y1; ++y) PaintRowClipped(v, clip, y, x0, x1, p);
}

namespace {

// ---- Lines ----------------------------------------------------------------------

// Styled pens: lengths of dashes and gaps in pixels, starting with a dash.
struct Dashes {
  // Null means a solid line, for which On answers true at any position and period is not used.
  const int* pattern = nullptr;
  int count = 0;
  int period = 0;
  std::int64_t pos = 0;  // pixels drawn so far along the figure

  // Even entries of the pattern are dashes and odd ones are gaps. For {9, 6, 3, 6} and position
  // 40, the remainder is 16; taking off 9 and then 6 leaves 1, which falls in entry 2, a dash.
  bool On(std::int64_t at) const {
    if (!pattern) return true;
    int k = static_cast<int>(at % period);
    for (int i = 0; i < count; ++i) {
      if (k < pattern[i]) return (i % 2) == 0;
      k -= pattern[i];
    }
    return true;
  }
};

// The tables are static because Dashes keeps a bare pointer to them. Any style not listed returns
// without a pattern and is drawn solid.
Dashes DashesFor(int style) {
  static constexpr int kDash[] = {18, 6};
  static constexpr int kDot[] = {3, 3};
  static constexpr int kDashDot[] = {9, 6, 3, 6};
  static constexpr int kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  Dashes d;
  switch (style) {
    case PS_DASH: d.pattern = kDash; d.count = 2; break;
    case PS_DOT: d.pattern = kDot; d.count = 2; break;
    case PS_DASHDOT: d.pattern = kDashDot; d.count = 4; break;
    case PS_DASHDOTDOT: d.pattern = kDashDotDot; d.count = 6; break;
    default: return d;
  }
  for (int i = 0; i < d.count; ++i) d.period += d.pattern[i];
  return d;
}

// A one-pixel line from a to b, b itself not drawn. Pixels follow the
// exact line rounded along the minor axis.
void ThinLine(POINT a, POINT b, SpanSet& on, SpanSet* off, Dashes& dash) {
  // The differences are taken in 64 bits, since two int coordinates can lie further apart than an
  // int can hold.
  std::int64_t dx = std::int64_t{b.x} - a.x, dy = std::int64_t{b.y} - a.y;
  std::int64_t adx = std::llabs(dx), ady = std::llabs(dy);
  // One pixel is produced for each step along the longer axis, and step n, which would be b, is
  // left out. Equal end points therefore draw nothing and do not advance the dash position.
  std::int64_t n = std::max(adx, ady);
  if (n == 0) return;
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const RECT& box = on.Box();
  // Only the steps that can land inside the box are walked.
  std::int64_t lo = 0, hi = n - 1;
  // Solves the range for i and narrows lo and hi to it. With start 10, step -1 and a range of -1
  // to 5, the steps are 5 to 11, which reach x = 5 down to x = -1.
  auto limit = [&](std::int64_t start, int step, std::int64_t minV, std::int64_t maxV) {
    // Steps i with start + step * i in [minV, maxV].
    std::int64_t i0, i1;
    if (step > 0) {
      i0 = minV - start;
      i1 = maxV - start;
    } else {
      i0 = start - maxV;
      i1 = start - minV;
    }
    lo = std::max(lo, i0);
    hi = std::min(hi, i1);
  };
  // The range is a little wider than the box, which is harmless because the row test and Add still
  // trim exactly. Only the longer axis is limited here; the other one is checked for each pixel.
  if (adx >= ady) limit(a.x, sx, box.left - 1, box.right);
  else limit(a.y, sy, box.top - 1, box.bottom);
  for (std::int64_t i = std::max<std::int64_t>(lo, 0); i <= hi; ++i) {
    std::int64_t x, y;
    if (adx >= ady) {
      x = a.x + sx * i;
      // Integer rounding to nearest, with halves going away from a. From (0,0) to (4,1) the
      // offsets are 0, 0, 1, 1, giving (0,0), (1,0), (2,1), (3,1). Since ties depend on the start,
      // the same line drawn backwards may choose other pixels.
      y = a.y + sy * ((2 * i * ady + adx) / (2 * adx));
    } else {
      y = a.y + sy * i;
      x = a.x + sx * ((2 * i * adx + ady) / (2 * ady));
    }
    if (y < box.top || y >= box.bottom) continue;
    // The phase uses i counted from the true start of the segment, so steps skipped outside the
    // box do not shift the dashes.
    if (dash.On(dash.pos + i)) on.Add(static_cast<int>(y), x, x + 1);
    else if (off) off->Add(static_cast<int>(y), x, x + 1);
  }
  // Advances by the full length, hidden pixels included, so the pattern runs on into the next
  // segment and does not change with the clip.
  dash.pos += n;
}

// Pixels within radius r of the segment a-b (a wide pen's round caps).
void Capsule(POINT a, POINT b, double r, SpanSet& out) {
  // The area is convex, so each row meets it in one interval. That interval is built as the union
  // of the two end discs and the strip between them, by widening lo and hi.
  const RECT& box = out.Box();
  double ax = a.x, ay = a.y, bx = b.x, by = b.y;
  int y0 = static_cast<int>(std::floor(std::min(ay, by) - r)), y1 = static_cast<int>(std::ceil(std::max(ay, by) + r));
  y0 = std::max(y0, box.top);
  y1 = std::min(y1, box.bottom - 1);
  double ex = bx - ax, ey = by - ay, len2 = ex * ex + ey * ey, len = std::sqrt(len2);
  for (int y = y0; y <= y1; ++y) {
    // Starts as a reversed interval, so a row that nothing touches keeps lo > hi and is skipped
    // below.
    double lo = 1e18, hi = -1e18;
    // Adds the chord the disc cuts from this row. With r = 2.5 and a row 2 away from the centre,
    // the half chord is 1.5.
    auto disc = [&](double cx, double cy) {
      double d = y - cy;
      if (std::fabs(d) > r) return;
      double h = std::sqrt(r * r - d * d);
      lo = std::min(lo, cx - h);
      hi = std::max(hi, cx + h);
    };
    disc(ax, ay);
    disc(bx, by);
    // With equal end points both strip conditions would hold for any x and the whole row would be
    // filled, so only the disc is used then.
    if (len2 > 0) {
      // Distance to the line: |ex*(y-ay) - ey*(x-ax)| <= r*len; projection in [0, len2].
      double ilo = -1e18, ihi = 1e18;
      // Narrows ilo and ihi to the x values that satisfy one linear condition. When alpha is zero,
      // x plays no part: the condition either leaves the interval alone or makes it empty.
      auto constrain = [&](double alpha, double beta, double mn, double mx) {
        // mn <= alpha*x + beta <= mx
        if (alpha == 0) {
          if (beta < mn || beta > mx) {
            ilo = 1;
            ihi = 0;
          }
          return;
        }
        double p = (mn - beta) / alpha, q = (mx - beta) / alpha;
        // Dividing by a negative alpha reverses the inequality, so the bounds come out swapped.
        if (p > q) std::swap(p, q);
        ilo = std::max(ilo, p);
        ihi = std::min(ihi, q);
      };
      constrain(-ey, ex * (y - ay) + ey * ax, -r * len, r * len);
      constrain(ex, -ex * ax + ey * (y - ay), 0, len2);
      if (ilo <= ihi) {
        lo = std::min(lo, ilo);
        hi = std::max(hi, ihi);
      }
    }
    if (lo > hi) continue;
    // The small tolerance keeps pixels whose exact edge is a whole number but was computed a hair
    // off: 3.0000000001 still starts at 3. The added 1 turns the last pixel into a half-open end.
    out.Add(y, static_cast<std::int64_t>(std::ceil(lo - 1e-9)), static_cast<std::int64_t>(std::floor(hi + 1e-9)) + 1);
  }
}

struct PenInfo {
  bool none = true;
  int width = 1;  // device pixels
  int style = PS_SOLID;
  bool insideFrame = false;
};

PenInfo PenOf(DC& dc) {
  PenInfo info;
  PenObj* pen = GetAs<PenObj>(dc.st.pen, ObjType::Pen);
  // A missing pen is treated like PS_NULL: none stays true, and callers then skip the outline.
  if (!pen || pen->style == PS_NULL) return info;
  info.none = false;
  info.style = pen->style;
  // Logical widths of 0 and 1 mean one device pixel at any scale. Larger widths are scaled but
  // never fall below one pixel.
  info.width = pen->width <= 1 ? 1 : std::max(1, dc.WidthToDev(pen->width));
  info.width = std::min(info.width, 1 << 16);
  // Set only for wide pens, because ShapeBounds already keeps a one-pixel pen within the
  // rectangle.
  info.insideFrame = pen->style == PS_INSIDEFRAME && info.width > 1;
  if (info.width > 1 && info.style != PS_INSIDEFRAME) info.style = PS_SOLID;  // wide pens draw solid
  return info;
}

// Strokes a path of device points into the pen's span sets.
void StrokePath(const std::vector<POINT>& pts, bool closed, const PenInfo& pen, SpanSet& on, SpanSet* off) {
  // A wide pen is a chain of capsules whose overlaps at the joints merge in the span set. A thin
  // pen is a chain of ThinLine calls, each leaving out its end, which the next segment then draws
  // as its start; the last point of an open path stays undrawn.
  if (pts.empty()) return;
  if (pen.width > 1) {
    double r = pen.width / 2.0;
    std::size_t n = pts.size();
    // A path can shrink to one point, for example a Bézier whose points all coincide, and a wide
    // pen then leaves a round dot.
    if (n == 1) Capsule(pts[0], pts[0], r, on);
    for (std::size_t i = 0; i + 1 < n; ++i) Capsule(pts[i], pts[i + 1], r, on);
    // Closing a two-point path would only retrace its single segment, so at least three points are
    // required.
    if (closed && n > 2) Capsule(pts[n - 1], pts[0], r, on);
    return;
  }
  // One Dashes object serves all segments, which carries the pattern round the corners.
  Dashes dash = DashesFor(pen.style);
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) ThinLine(pts[i], pts[i + 1], on, off, dash);
  if (closed && pts.size() > 2) ThinLine(pts.back(), pts.front(), on, off, dash);
}

// The clip is the context's cached one: nothing changes it while a shape
// is drawn.
struct Drawing {
  DC* dc;
  View view;
  const Region& clip;
  RECT box;
  // True when the target is not valid or the clip has no area. Callers must test it before
  // building span sets or reading pixels.
  bool empty;
};

// The box is the bounding box of the clip, so span sets made from it are no larger than the area
// that can show.
Drawing Begin(DC& dc) {
  const Region& clip = dc.EffectiveClip();
  return Drawing{&dc, dc.TargetView(), clip, clip.Bounds(), !dc.TargetView().Valid() || clip.Empty()};
}

// Paints the outline: gaps of styled pens in the background colour first
// when the background mode is opaque.
void PaintPen(Drawing& d, SpanSet& on, SpanSet* off) {
  Paint p = PenPaint(*d.dc, d.view);
  // The off set is null unless a one-pixel styled pen draws an open line; closed shapes pass none,
  // so their gaps are not painted here.
  if (off && d.dc->st.bkMode == OPAQUE) {
    Paint bg = SolidPaint(d.dc->ToRaw(d.view.fmt, d.dc->st.bk), d.dc->st.rop2);
    PaintSpans(*d.dc, d.view, d.clip, *off, bg);
  }
  PaintSpans(*d.dc, d.view, d.clip, on, p);
}

void PaintBrush(Drawing& d, SpanSet& fill) {
  Paint p = BrushPaint(*d.dc, d.view, d.dc->st.brush);
  PaintSpans(*d.dc, d.view, d.clip, fill, p);
}

BOOL DrawPolyline(DC& dc, const std::vector<POINT>& dev) {
  Drawing d = Begin(dc);
  // An empty clip or a null pen counts as success, since there is simply nothing to show.
  if (d.empty) return TRUE;
  PenInfo pen = PenOf(dc);
  if (pen.none) return TRUE;
  RECT grow = d.box;
  SpanSet on(grow), off(grow);
  // Gaps are collected only when the pen can have them. The test relies on the four dashed styles
  // having consecutive values.
  bool styled = pen.width == 1 && pen.style >= PS_DASH && pen.style <= PS_DASHDOTDOT;
  StrokePath(dev, false, pen, on, styled ? &off : nullptr);
  PaintPen(d, on, styled ? &off : nullptr);
  return TRUE;
}

std::vector<POINT> ToDevice(DC& dc, const POINT* pts, std::size_t n) {
  std::vector<POINT> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = dc.ToDev(pts[i]);
  return out;
}

// ---- Closed shapes ------------------------------------------------------------

// A shape given row by row: the span of row y, false when the row misses.
using RowFn = bool (*)(const double* shape, int y, int* x0, int* x1);

// Solves the ellipse equation at the centre of row y and keeps the pixels whose centres lie
// inside. For a box of 0 to 6 both ways, row 0 has a half width of about 1.66 around 3, which
// gives x from 1 up to but not including 5.
bool EllipseRowFn(const double* s, int y, int* x0, int* x1) {
  double l = s[0], t = s[1], r = s[2], b = s[3];
  double a = (r - l) / 2, bb = (b - t) / 2;
  if (a <= 0 || bb <= 0) return false;
  double cy = (t + b) / 2, cx = (l + r) / 2;
  // Sampled at pixel centres; a row too thin for any centre keeps the
  // middle pixel (or two), so thin ellipses reach their top and bottom.
  double dy = (y + 0.5 - cy) / bb;
  double q = 1 - dy * dy;
  if (q < 0 || y < t || y >= b) return false;
  double half = a * std::sqrt(q);
  *x0 = static_cast<int>(std::ceil(cx - half - 0.5));
  *x1 = static_cast<int>(std::floor(cx + half - 0.5)) + 1;
  // With an even width the centre falls between two pixels and both are kept: cx = 3 gives pixels
  // 2 and 3. With an odd width, cx = 3.5 gives pixel 3 alone.
  if (*x1 <= *x0) {
    int k = static_cast<int>(std::floor(cx));
    *x0 = (k == cx) ? k - 1 : k;
    *x1 = k + 1;
  }
  return *x1 > *x0;
}

bool RectRowFn(const double* s, int y, int* x0, int* x1) {
  // Also rejects reversed rectangles, which appear as the inner shape when the pen is thicker than
  // half the figure.
  if (y < s[1] || y >= s[3] || s[2] <= s[0]) return false;
  *x0 = static_cast<int>(s[0]);
  *x1 = static_cast<int>(s[2]);
  return true;
}

// s: l, t, r, b, corner width, corner height.
bool RoundRowFn(const double* s, int y, int* x0, int* x1) {
  double l = s[0], t = s[1], r = s[2], b = s[3], cw = s[4], ch = s[5];
  if (y < t || y >= b || r <= l) return false;
  if (cw <= 0 || ch <= 0) return RectRowFn(s, y, x0, x1);
  *x0 = static_cast<int>(l);
  *x1 = static_cast<int>(r);
  double e1[4], e2[4];
  // A row within half a corner height of the top takes its left end from the top-left corner
  // ellipse and its right end from the top-right one. The bottom corners work the same way, and
  // rows in between span the full width.
  if (y < t + ch / 2) {
    double a[4] = {l, t, l + cw, t + ch}, c[4] = {r - cw, t, r, t + ch};
    std::memcpy(e1, a, sizeof a);
    std::memcpy(e2, c, sizeof c);
  } else if (y >= b - ch / 2) {
    double a[4] = {l, b - ch, l + cw, b}, c[4] = {r - cw, b - ch, r, b};
    std::memcpy(e1, a, sizeof a);
    std::memcpy(e2, c, sizeof c);
  } else {
    return true;
  }
  int a0, a1, c0, c1;
  if (!EllipseRowFn(e1, y, &a0, &a1) || !EllipseRowFn(e2, y, &c0, &c1)) return false;
  *x0 = a0;
  *x1 = c1;
  return *x1 > *x0;
}

struct Shape {
  RowFn fn;
  // Left, top, right and bottom, then the corner width and height, which only the rounded
  // rectangle reads.
  double s[6];
  // Tells Ring which way is outwards from a given row.
  double centreY;
};

Shape MakeShape(RowFn fn, double l, double t, double r, double b, double cw = 0, double ch = 0) {
  Shape sh{fn, {l, t, r, b, cw, ch}, (t + b) / 2};
  return sh;
}

bool Row(const Shape& sh, int y, int* x0, int* x1) { return sh.fn(sh.s, y, x0, x1); }

// The outline ring between an outer and an inner shape; a thin ring reaches
// over to the next row outwards so the outline stays connected.
void Ring(const Shape& outer, const Shape& inner, SpanSet& out) {
  const RECT& box = out.Box();
  int y0 = std::max(box.top, static_cast<int>(std::floor(outer.s[1])));
  int y1 = std::min(box.bottom, static_cast<int>(std::ceil(outer.s[3])));
  for (int y = y0; y < y1; ++y) {
    int ox0, ox1;
    if (!Row(outer, y, &ox0, &ox1)) continue;
    int ix0, ix1;
    bool hasInner = Row(inner, y, &ix0, &ix1);
    // Rows above the centre look up and the others look down, towards the nearer end of the
    // figure.
    int fy = (y + 0.5 < outer.centreY) ? y - 1 : y + 1;
    int fx0, fx1;
    bool hasFar = Row(outer, fy, &fx0, &fx1);
    // Without an inner span the row lies wholly within the pen's thickness, and without a row
    // further out it is the top or bottom edge. Either way the whole row is outline.
    if (!hasInner || !hasFar) {
      out.Add(y, ox0, ox1);
      continue;
    }
    // The left part runs to the inner edge or to where the next row outwards begins, whichever is
    // further in. If this row starts at 3, the inner shape at 4 and the outer neighbour at 8,
    // pixels 3 to 7 are drawn; stopping at 4 would leave a gap in a flat arc.
    int leftEnd = std::max(ix0, fx0);
    int rightStart = std::min(ix1, fx1);
    if (leftEnd >= rightStart) {
      out.Add(y, ox0, ox1);
      continue;
    }
    // At least one pixel is kept on each side, so the outline cannot vanish from a row.
    out.Add(y, ox0, std::max(ox0 + 1, leftEnd));
    out.Add(y, std::min(ox1 - 1, rightStart), ox1);
  }
}

void Interior(const Shape& sh, SpanSet& out) {
  const RECT& box = out.Box();
  int y0 = std::max(box.top, static_cast<int>(std::floor(sh.s[1])));
  int y1 = std::min(box.bottom, static_cast<int>(std::ceil(sh.s[3])));
  for (int y = y0; y < y1; ++y) {
    int x0, x1;
    if (Row(sh, y, &x0, &x1)) out.Add(y, x0, x1);
  }
}

// Normalised device rectangle of a logical one.
RECT DevRect(DC& dc, int l, int t, int r, int b) {
  // A mapping that flips an axis swaps the edges, so they are put in order after conversion.
  return Normalized({dc.XToDev(l), dc.YToDev(t), dc.XToDev(r), dc.YToDev(b)});
}

enum class Kind { Rect, Ellipse, Round };

Shape ShapeFor(Kind k, double l, double t, double r, double b, double cw, double ch) {
  switch (k) {
    case Kind::Rect: return MakeShape(RectRowFn, l, t, r, b);
    case Kind::Ellipse: return MakeShape(EllipseRowFn, l, t, r, b);
    case Kind::Round: return MakeShape(RoundRowFn, l, t, r, b, cw, ch);
  }
  return MakeShape(RectRowFn, l, t, r, b);
}

// Outer and inner extents of a closed shape for the pen: the pen is centred
// on the outline path (right and bottom edges one pixel in) unless it is an
// inside-frame pen, which stays within the rectangle.
void ShapeBounds(const RECT& rc, const PenInfo& pen, double* outer, double* inner) {
  double l = rc.left, t = rc.top, r = rc.right, b = rc.bottom;
  int w = pen.none ? 0 : pen.width;
  if (pen.none) {
    // Without a pen the figure is one pixel smaller.
    outer[0] = inner[0] = l;
    outer[1] = inner[1] = t;
    outer[2] = inner[2] = r - 1;
    outer[3] = inner[3] = b - 1;
    return;
  }
  if (pen.insideFrame || w == 1) {
    outer[0] = l;
    outer[1] = t;
    outer[2] = r;
    outer[3] = b;
  } else {
    // With width 3 on a rectangle from 10 to 20, outer is 9 to 21 and inner 12 to 18, so the pen
    // covers pixels 9 to 11 and 18 to 20, centred on 10 and 19. An even width puts its extra pixel
    // on the left and top side.
    outer[0] = l - w / 2;
    outer[1] = t - w / 2;
    outer[2] = r - 1 + (w - w / 2);
    outer[3] = b - 1 + (w - w / 2);
  }
  // In a figure smaller than twice the pen width these edges cross. The row functions then report
  // no inner span, and Ring fills the row completely.
  inner[0] = outer[0] + w;
  inner[1] = outer[1] + w;
  inner[2] = outer[2] - w;
  inner[3] = outer[3] - w;
}

// Arc sectors: angles measured anticlockwise on screen from the x axis.
struct Sector {
  // A full sector accepts any point, and the other fields are then not read.
  bool full = true;
  double start = 0;
  double sweep = 0;
  double cx = 0, cy = 0;

  bool In(double px, double py) const {
    if (full) return true;
    // Screen y grows downwards, so it is negated to make angles grow anticlockwise.
    double a = std::atan2(-(py - cy), px - cx);
    // The difference of two atan2 results can be negative, and adding two whole turns keeps fmod
    // in the range from 0 to one turn. A start of 135 degrees and a point at -135 give -270, which
    // becomes 90 degrees past the start.
    double d = std::fmod(a - start + 4 * M_PI, 2 * M_PI);
    return d <= sweep + 1e-9;
  }
};

// Uses the same sign convention as Sector::In, so its results can serve directly as sector limits.
double AngleOf(double x, double y, double cx, double cy) { return std::atan2(-(y - cy), x - cx); }

// Tests each pixel centre and rebuilds the runs, so one span may split into several. The runs come
// out sorted and disjoint, which keeps the rows in the order Normalize set up.
void FilterSector(SpanSet& set, const Sector& sec) {
  if (sec.full) return;
  set.Normalize();
  const RECT& box = set.Box();
  auto& rows = set.Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].empty()) continue;
    int y = box.top + static_cast<int>(i);
    std::vector<Span> kept;
    for (const Span& s : rows[i]) {
      int runStart = 0;
      bool in = false;
      for (int x = s.left; x < s.right; ++x) {
        bool now = sec.In(x + 0.5, y + 0.5);
        if (now && !in) runStart = x;
        if (!now && in) kept.push_back({runStart, x});
        in = now;
      }
      if (in) kept.push_back({runStart, s.right});
    }
    rows[i] = std::move(kept);
  }
}

// Keeps the pixels on the arc's side of the chord from p to q.
void FilterChord(SpanSet& set, POINT p, POINT q, double mx, double my) {
  set.Normalize();
  const RECT& box = set.Box();
  auto& rows = set.Rows();
  double ex = q.x - p.x, ey = q.y - p.y;
  // The sign of this cross product tells on which side of the line p-q the point (mx, my) lies.
  // For p = (0,0), q = (10,0) and the point (5,-5) it is -50, so pixels with a negative or zero
  // product are kept, those above the chord.
  double side = ex * (my - p.y) - ey * (mx - p.x);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].empty()) continue;
    int y = box.top + static_cast<int>(i);
    std::vector<Span> kept;
    for (const Span& s : rows[i]) {
      int runStart = 0;
      bool in = false;
      for (int x = s.left; x < s.right; ++x) {
        double c = ex * (y + 0.5 - p.y) - ey * (x + 0.5 - p.x);
        // A centre exactly on the chord is kept for either side.
        bool now = (side >= 0) ? c >= 0 : c <= 0;
        if (now && !in) runStart = x;
        if (!now && in) kept.push_back({runStart, x});
        in = now;
      }
      if (in) kept.push_back({runStart, s.right});
    }
    rows[i] = std::move(kept);
  }
}

enum class ArcKind { Arc, Chord, Pie, Closed };

// Gathers the interior from the inner shape and the outline from the ring between inner and outer,
// cuts both to the arc if there is one, adds the straight edges to the ring, and paints only at
// the end.
BOOL DrawClosed(DC& dc, Kind kind, int l, int t, int r, int b, int cw, int ch, ArcKind arc = ArcKind::Closed,
                int xs = 0, int ys = 0, int xe = 0, int ye = 0) {
  Drawing d = Begin(dc);
  if (d.empty) return TRUE;
  RECT rc = DevRect(dc, l, t, r, b);
  if (rc.right - rc.left <= 0 || rc.bottom - rc.top <= 0) return TRUE;
  PenInfo pen = PenOf(dc);
  double outer[4], inner[4];
  ShapeBounds(rc, pen, outer, inner);
  // The height is the difference of two mapped positions, so the mapping's origin cancels out and
  // only the scale remains.
  double dcw = std::abs(dc.WidthToDev(cw)), dch = std::abs(static_cast<double>(dc.YToDev(ch) - dc.YToDev(0)));
  if (kind == Kind::Round) {
    // Corners larger than the figure are reduced to its size, which turns the ends into half
    // ellipses.
    dcw = std::min(dcw, outer[2] - outer[0]);
    dch = std::min(dch, outer[3] - outer[1]);
  }
  int w = pen.none ? 0 : pen.width;
  Shape so = ShapeFor(kind, outer[0], outer[1], outer[2], outer[3], dcw, dch);
  // The inner corners lose the pen width on both sides so that they share a centre with the outer
  // ones: a corner of 20 with a pen of 3 becomes 14.
  Shape si = ShapeFor(kind, inner[0], inner[1], inner[2], inner[3], std::max(0.0, dcw - 2 * w),
                      std::max(0.0, dch - 2 * w));
  SpanSet fill(d.box), ring(d.box);
  bool wantFill = arc == ArcKind::Closed || arc == ArcKind::Chord || arc == ArcKind::Pie;
  if (wantFill) Interior(si, fill);
  if (!pen.none) Ring(so, si, ring);

  if (arc != ArcKind::Closed) {
    Sector sec;
    sec.cx = (rc.left + rc.right) / 2.0;
    sec.cy = (rc.top + rc.bottom) / 2.0;
    POINT ps = dc.ToDev({xs, ys}), pe = dc.ToDev({xe, ye});
    // The angles come from device points, so a flipped or stretched mapping is already accounted
    // for.
    double a0 = AngleOf(ps.x, ps.y, sec.cx, sec.cy), a1 = AngleOf(pe.x, pe.y, sec.cx, sec.cy);
    // A sector runs anticlockwise from its start, so a clockwise arc is the same sector with its
    // ends exchanged.
    if (dc.st.arcDirection == AD_CLOCKWISE) std::swap(a0, a1);
    sec.start = a0;
    sec.sweep = std::fmod(a1 - a0 + 4 * M_PI, 2 * M_PI);
    // Equal start and end points mean the complete ellipse, and so do different points on the same
    // radial, where the sweep comes out as zero.
    sec.full = (ps.x == pe.x && ps.y == pe.y);
    if (sec.sweep == 0 && !sec.full) sec.full = true;
    // Points where the radials meet the outline path.
    double ha = (rc.right - rc.left - 1) / 2.0, hb = (rc.bottom - rc.top - 1) / 2.0;
    double pcx = rc.left + ha, pcy = rc.top + hb;
    auto onEllipse = [&](double ang) {
      double dx = std::cos(ang), dy = -std::sin(ang);
      // Scales the unit direction until it meets the ellipse equation. The lower limits avoid a
      // division by zero when the figure is one pixel wide or high.
      double k = 1.0 / std::sqrt((dx * dx) / std::max(ha * ha, 1e-9) + (dy * dy) / std::max(hb * hb, 1e-9));
      return POINT{static_cast<LONG>(std::lround(pcx + dx * k)), static_cast<LONG>(std::lround(pcy + dy * k))};
    };
    POINT qs = onEllipse(a0), qe = onEllipse(a0 + sec.sweep);
    // The ring is cut before the radials or the chord are stroked into it, since the filter would
    // otherwise trim those edges too.
    if (!pen.none) FilterSector(ring, sec);
    std::vector<POINT> extra;
    if (arc == ArcKind::Pie) {
      FilterSector(fill, sec);
      extra = {qs, {static_cast<LONG>(std::lround(pcx)), static_cast<LONG>(std::lround(pcy))}, qe};
    } else if (arc == ArcKind::Chord) {
      double mid = a0 + sec.sweep / 2;
      // The middle of the arc shows which side of the chord to keep. A full sector has no chord to
      // cut along, and the straight edges are left out below as well.
      if (!sec.full) FilterChord(fill, qs, qe, sec.cx + std::cos(mid) * ha, sec.cy - std::sin(mid) * hb);
      extra = {qs, qe};
    }
    if (!pen.none && !extra.empty() && !sec.full) {
      PenInfo p2 = pen;
      if (p2.insideFrame) p2.style = PS_SOLID;
      std::vector<POINT> path = extra;
      if (p2.width == 1) path.push_back(extra.back());  // the last point of the figure is drawn
      StrokePath(path, false, p2, ring, nullptr);
      // ThinLine leaves out the end of a segment, so the final pixel is added separately.
      if (p2.width == 1) ring.AddPixel(extra.back().y, extra.back().x);
    }
  }
  if (wantFill) {
    // The outline is taken out of the interior so that brush and pen do not both act on a pixel,
    // which would show under raster operations that mix with the destination.
    fill.Subtract(ring);
    PaintBrush(d, fill);
  }
  if (!pen.none) PaintPen(d, ring, nullptr);
  return TRUE;
}

// Flattens a cubic Bézier from p0 into pts (p0 itself not added).
void Flatten(POINT p0, POINT p1, POINT p2, POINT p3, std::vector<POINT>& pts) {
  double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
               std::hypot(p3.x - p2.x, p3.y - p2.y);
  // The control polygon is at least as long as the curve, so this gives about one segment for
  // every four pixels or less. A length of 100 gives 25 segments, and very short curves still get
  // one.
  int n = static_cast<int>(std::clamp(len / 4.0, 1.0, 1024.0));
  for (int i = 1; i <= n; ++i) {
    // At i = n, t is exactly 1 and the result is p3, so consecutive curves join without a gap.
    double t = static_cast<double>(i) / n, u = 1 - t;
    double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
    double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
    POINT q{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
    // Points that round to the same pixel are dropped. The callers seed pts with p0, so the first
    // point is compared too.
    if (pts.empty() || !(pts.back() == q)) pts.push_back(q);
  }
}

BOOL DrawPolygons(DC& dc, const POINT* points, const INT* counts, int polygons) {
  Drawing d = Begin(dc);
  if (d.empty) return TRUE;
  std::int64_t total = 0;
  for (int k = 0; k < polygons; ++k) {
    // The counts are checked and added up before anything is painted, so a bad entry leaves the
    // target unchanged.
    if (counts[k] < 2) return FALSE;
    total += counts[k];
  }
  // Limits the memory for the converted points. The sum is 64-bit, so large counts cannot wrap
  // round below the limit.
  if (total > (1 << 22)) return FALSE;
  std::vector<POINT> dev = ToDevice(dc, points, static_cast<std::size_t>(total));
  PenInfo pen = PenOf(dc);
  SpanSet ring(d.box), fill(d.box);
  const POINT* p = dev.data();
  for (int k = 0; k < polygons; ++k) {
    std::vector<POINT> one(p, p + counts[k]);
    // All outlines go into one ring, so pixels where polygons cross or share an edge are still
    // painted once.
    if (!pen.none) StrokePath(one, true, pen, ring, nullptr);
    p += counts[k];
  }
  // The polygons are passed together, not one at a time, so that the fill mode can take overlaps
  // between them into account. Row 0 of the result is the top of the box.
  auto rows = PolygonRows(dev.data(), counts, polygons, dc.st.polyFill, d.box.top, d.box.bottom, d.box.left,
                          d.box.right);
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (const Span& s : rows[i]) fill.Add(d.box.top + static_cast<int>(i), s.left, s.right);
  fill.Subtract(ring);
  PaintBrush(d, fill);
  if (!pen.none) PaintPen(d, ring, nullptr);
  return TRUE;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

BOOL MoveToEx(HDC h, int x, int y, POINT* previous) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  if (previous) *previous = dc->st.pos;
  // The position is kept in logical units and converted only when a line is drawn, so a mapping
  // changed in between affects where that line starts.
  dc->st.pos = {x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC h, POINT* position) {
  DC* dc = GetDC(h);
  if (!dc || !position) return FALSE;
  *position = dc->st.pos;
  return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  // Both ends are converted before the position is overwritten. The position moves even if the
  // clip or a null pen leaves nothing to draw.
  std::vector<POINT> dev = {dc->ToDev(dc->st.pos), dc->ToDev({x, y})};
  dc->st.pos = {x, y};
  return DrawPolyline(*dc, dev);
}

BOOL Polyline(HDC h, const POINT* points, int count) {
  DC* dc = GetDC(h);
  // The current position is neither read nor changed here, unlike in PolylineTo.
  if (!dc || !points || count < 2 || count > (1 << 22)) return FALSE;
  return DrawPolyline(*dc, ToDevice(*dc, points, static_cast<std::size_t>(count)));
}

BOOL PolylineTo(HDC h, const POINT* points, DWORD count) {
  DC* dc = GetDC(h);
  if (!dc || !points || count == 0 || count > (1u << 22)) return FALSE;
  std::vector<POINT> dev;
  dev.push_back(dc->ToDev(dc->st.pos));
  for (DWORD i = 0; i < count; ++i) dev.push_back(dc->ToDev(points[i]));
  // The new position is the last point in logical units, not its converted copy.
  dc->st.pos = points[count - 1];
  return DrawPolyline(*dc, dev);
}

BOOL Polygon(HDC h, const POINT* points, int count) {
  DC* dc = GetDC(h);
  if (!dc || !points || count < 2) return FALSE;
  INT c = count;
  return DrawPolygons(*dc, points, &c, 1);
}

BOOL PolyPolygon(HDC h, const POINT* points, const INT* counts, int polygons) {
  DC* dc = GetDC(h);
  if (!dc || !points || !counts || polygons <= 0) return FALSE;
  return DrawPolygons(*dc, points, counts, polygons);
}

BOOL Rectangle(HDC h, int left, int top, int right, int bottom) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  return DrawClosed(*dc, Kind::Rect, left, top, right, bottom, 0, 0);
}

BOOL RoundRect(HDC h, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  return DrawClosed(*dc, Kind::Round, left, top, right, bottom, cornerWidth, cornerHeight);
}

BOOL Ellipse(HDC h, int left, int top, int right, int bottom) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  return DrawClosed(*dc, Kind::Ellipse, left, top, right, bottom, 0, 0);
}

// The start and end points only give directions from the centre of the ellipse, so they need not
// lie on the curve. The same holds for Chord and Pie.
BOOL Arc(HDC h, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  return DrawClosed(*dc, Kind::Ellipse, left, top, right, bottom, 0, 0, ArcKind::Arc, xStart, yStart, xEnd, yEnd);
}

BOOL Chord(HDC h, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  return DrawClosed(*dc, Kind::Ellipse, left, top, right, bottom, 0, 0, ArcKind::Chord, xStart, yStart, xEnd, yEnd);
}

BOOL Pie(HDC h, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  return DrawClosed(*dc, Kind::Ellipse, left, top, right, bottom, 0, 0, ArcKind::Pie, xStart, yStart, xEnd, yEnd);
}

BOOL PolyBezier(HDC h, const POINT* points, DWORD count) {
  DC* dc = GetDC(h);
  // One start point is followed by three points for each curve, so 4, 7 or 10 points are valid.
  // Successive curves share their joint.
  if (!dc || !points || count < 4 || (count - 1) % 3 != 0 || count > (1u << 20)) return FALSE;
  std::vector<POINT> dev = ToDevice(*dc, points, count);
  std::vector<POINT> path{dev[0]};
  // Flatten leaves the end of its curve as the last path point, which makes path.back() the start
  // of the next one.
  for (DWORD i = 1; i + 2 < count; i += 3) Flatten(path.back(), dev[i], dev[i + 1], dev[i + 2], path);
  return DrawPolyline(*dc, path);
}

BOOL PolyBezierTo(HDC h, const POINT* points, DWORD count) {
  DC* dc = GetDC(h);
  // The current position serves as the start point, so the count is a plain multiple of three.
  if (!dc || !points || count < 3 || count % 3 != 0 || count > (1u << 20)) return FALSE;
  std::vector<POINT> dev = ToDevice(*dc, points, count);
  std::vector<POINT> path{dc->ToDev(dc->st.pos)};
  for (DWORD i = 0; i + 2 < count; i += 3) Flatten(path.back(), dev[i], dev[i + 1], dev[i + 2], path);
  dc->st.pos = points[count - 1];
  return DrawPolyline(*dc, path);
}

BOOL ExtFloodFill(HDC h, int x, int y, COLORREF colour, UINT type) {
  DC* dc = GetDC(h);
  if (!dc) return FALSE;
  Drawing d = Begin(*dc);
  // Unlike the shapes, a fill with nothing to paint reports failure, as does a start point outside
  // the clip or on a pixel that cannot be filled.
  if (d.empty) return FALSE;
  POINT p = dc->ToDev({x, y});
  if (!d.clip.Contains(p.x, p.y)) return FALSE;
  const View& v = d.view;
  const std::uint32_t key = dc->ToRaw(v.fmt, colour);
  // FLOODFILLSURFACE spreads over pixels that equal the colour; otherwise the colour is a border
  // and the fill spreads over everything else.
  auto fillable = [&](int px, int py) {
    std::uint32_t c = v.Get(px, py);
    return type == FLOODFILLSURFACE ? c == key : c != key;
  };
  if (!fillable(p.x, p.y)) return FALSE;
  const RECT& box = d.box;
  const int bw = box.right - box.left;
  // One byte for each pixel of the clip box. The target is not painted during the search, so
  // visited pixels have to be remembered here.
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(bw) * (box.bottom - box.top));
  auto mark = [&](int px, int py) -> std::uint8_t& {
    return seen[static_cast<std::size_t>(py - box.top) * bw + (px - box.left)];
  };
  // The clip test must come first: it keeps the point within the box, and mark indexes without a
  // check of its own.
  auto ok = [&](int px, int py) { return d.clip.Contains(px, py) && !mark(px, py) && fillable(px, py); };
  SpanSet out(box);
  std::vector<POINT> stack{p};
  while (!stack.empty()) {
    POINT q = stack.back();
    stack.pop_back();
    // A waiting seed may have been covered by another run in the meantime, so it is tested again.
    if (!ok(q.x, q.y)) continue;
    int l = q.x, r = q.x;
    while (l - 1 >= box.left && ok(l - 1, q.y)) --l;
    while (r + 1 < box.right && ok(r + 1, q.y)) ++r;
    for (int k = l; k <= r; ++k) mark(k, q.y) = 1;
    out.Add(q.y, l, r + 1);
    // Puts one seed on the stack for each fillable stretch next to the run, not for each pixel. If
    // the row above reads yes, yes, no, yes, the seeds are the first and the fourth pixel.
    for (int ny : {q.y - 1, q.y + 1}) {
      if (ny < box.top || ny >= box.bottom) continue;
      bool prev = false;
      for (int k = l; k <= r; ++k) {
        bool now = ok(k, ny);
        if (now && !prev) stack.push_back({k, ny});
        prev = now;
      }
    }
  }
  // Painting waits until the search is over, because brush pixels written earlier would change
  // what the fillable test sees.
  PaintBrush(d, out);
  return TRUE;
}

BOOL FloodFill(HDC h, int x, int y, COLORREF border) { return ExtFloodFill(h, x, y, border, FLOODFILLBORDER); }

COLORREF SetPixel(HDC h, int x, int y, COLORREF colour) {
  DC* dc = GetDC(h);
  if (!dc) return CLR_INVALID;
  View v = dc->TargetView();
  if (!v.Valid()) return CLR_INVALID;
  POINT p = dc->ToDev({x, y});
  std::uint32_t raw = dc->ToRaw(v.fmt, colour);
  if (!dc->EffectiveClip().Contains(p.x, p.y)) return CLR_INVALID;
  v.Set(p.x, p.y, raw);
  // Returns the colour as the target format stores it, which may differ from the one asked for
  // when the format has fewer colours.
  return RawToRGB(v.fmt, raw);
}

BOOL SetPixelV(HDC h, int x, int y, COLORREF colour) { return SetPixel(h, x, y, colour) != CLR_INVALID; }

COLORREF GetPixel(HDC h, int x, int y) {
  DC* dc = GetDC(h);
  if (!dc) return CLR_INVALID;
  View v = dc->TargetView();
  if (!v.Valid()) return CLR_INVALID;
  POINT p = dc->ToDev({x, y});
  if (!dc->EffectiveClip().Contains(p.x, p.y)) return CLR_INVALID;
  return RawToRGB(v.fmt, v.Get(p.x, p.y));
}

int FillRect(HDC h, const RECT* rect, HBRUSH brush) {
  DC* dc = GetDC(h);
  if (!dc || !rect || !GetAs<BrushObj>(brush, ObjType::Brush)) return 0;
  HGDIOBJ saved = dc->st.brush;
  // The blit takes its pattern from the context's current brush, so the given one is put in place
  // for the call and the old one restored afterwards.
  dc->st.brush = brush;
  RECT dr = DevRect(*dc, rect->left, rect->top, rect->right, rect->bottom);
  DeviceBlt(*dc, dr, nullptr, dr, false, false, PATCOPY);
  dc->st.brush = saved;
  return 1;
}

int FrameRect(HDC h, const RECT* rect, HBRUSH brush) {
  DC* dc = GetDC(h);
  if (!dc || !rect || !GetAs<BrushObj>(brush, ObjType::Brush)) return 0;
  RECT r = Normalized({ClampCoord(rect->left), ClampCoord(rect->top), ClampCoord(rect->right),
                       ClampCoord(rect->bottom)});
  // An empty rectangle has no frame to draw and counts as success.
  if (r.right - r.left <= 0 || r.bottom - r.top <= 0) return 1;
  RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                   {r.left, r.bottom - 1, r.right, r.bottom},
                   {r.left, r.top, r.left + 1, r.bottom},
                   {r.right - 1, r.top, r.right, r.bottom}};
  // Each side is one logical unit thick, so a scaling mapping thickens or thins the frame. The
  // sides overlap at the corners, which does no harm because FillRect replaces pixels instead of
  // combining them.
  for (const RECT& s : sides) FillRect(h, &s, brush);
  return 1;
}

BOOL InvertRect(HDC h, const RECT* rect) {
  if (!rect) return FALSE;
  // The size is computed in 64 bits and then clamped, since the distance between two int edges may
  // not fit an int. Inverting the same area twice restores it.
  return PatBlt(h, rect->left, rect->top, ClampCoord(std::int64_t{rect->right} - rect->left),
                ClampCoord(std::int64_t{rect->bottom} - rect->top), DSTINVERT);
}

}  // namespace plat
