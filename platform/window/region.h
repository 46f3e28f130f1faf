/*
 * Rectangles here leave out their right and bottom edges, and RectRegion uses the helpers to keep
 * its pieces from overlapping. Add cuts the new rectangle out of the stored pieces before
 * appending it whole, so no pixel is held twice. Intersect and Offset work piece by piece and keep
 * that rule. Callers read the pieces through Rects, a reference to the live list, or one enclosing
 * box through Bounds.
 */
#pragma once
// A small set of disjoint rectangles: a window's update region. Collapses to
// its bounding box when it would hold too many pieces, which only makes
// painting cover a little more.

#include <algorithm>
#include <vector>

#include "platform/types.h"

namespace plat::detail {

inline bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline RECT RectIntersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (RectEmpty(r)) return RECT{};
  return r;
}
// An empty side is ignored, so the zero rectangle that Bounds starts from does not stretch the box
// to the origin.
inline RECT RectUnion(const RECT& a, const RECT& b) {
  if (RectEmpty(a)) return b;
  if (RectEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
inline RECT RectOffset(RECT r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}
inline bool RectContains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

class RectRegion {
 public:
  static constexpr std::size_t kMaxPieces = 32;

  bool Empty() const { return rects_.empty(); }
  const std::vector<RECT>& Rects() const { return rects_; }
  void Clear() { rects_.clear(); }

  RECT Bounds() const {
    RECT b{};
    for (const RECT& r : rects_) b = RectUnion(b, r);
    return b;
  }

  void Add(const RECT& r) {
    if (RectEmpty(r)) return;
    Subtract(r);
    rects_.push_back(r);
    if (rects_.size() > kMaxPieces) {
      RECT b = Bounds();
      rects_.assign(1, b);
    }
  }

  // Full-width strips above and below come first, then the sides: cutting (2,3,6,7) from
  // (0,0,10,10) leaves (0,0,10,3), (0,7,10,10), (0,3,2,7) and (6,3,10,7).
  void Subtract(const RECT& cut) {
    if (RectEmpty(cut)) return;
    std::vector<RECT> out;
    out.reserve(rects_.size() + 4);
    for (const RECT& r : rects_) {
      RECT i = RectIntersect(r, cut);
      if (RectEmpty(i)) {
        out.push_back(r);
        continue;
      }
      if (r.top < i.top) out.push_back(RECT{r.left, r.top, r.right, i.top});
      if (i.bottom < r.bottom) out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
      if (r.left < i.left) out.push_back(RECT{r.left, i.top, i.left, i.bottom});
      if (i.right < r.right) out.push_back(RECT{i.right, i.top, r.right, i.bottom});
    }
    rects_ = std::move(out);
  }

  void Intersect(const RECT& clip) {
    std::vector<RECT> out;
    for (const RECT& r : rects_) {
      RECT i = RectIntersect(r, clip);
      if (!RectEmpty(i)) out.push_back(i);
    }
    rects_ = std::move(out);
  }

  void Offset(int dx, int dy) {
    for (RECT& r : rects_) r = RectOffset(r, dx, dy);
  }

 private:
  std::vector<RECT> rects_;
};

}  // namespace plat::detail
