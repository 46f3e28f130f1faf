#include "display/drawing_surface.h"

#include <utility>

void KSTDrawingSurface::AddDirtyRect(const KSTRect& rect) {
  for (auto it = dirty_.rbegin(); it != dirty_.rend(); ++it) {
    KSTRect overlap;
    if (overlap.Intersect(*it, rect)) {
      it->Union(*it, rect);
      return;
    }
  }
  dirty_.push_back(rect);
}

void KSTDrawingSurface::Flush() {
  // Take the list first: a redraw that dirties this surface again adds to a
  // fresh list, which the next flush paints instead of losing it.
  std::vector<KSTRect> pending;
  pending.swap(dirty_);
  for (const KSTRect& rect : pending) {
    KSTRect overlap;
    if (overlap.Intersect(rect, bounds_)) RedrawRect(rect);
  }
}

void KSTDrawingSurface::MoveTo(int x, int y, bool) {
  const int w = bounds_.Width();
  const int h = bounds_.Height();
  bounds_ = KSTRect(x, y, x + w, y + h);
}

bool KSTDrawingSurface::LockMask(void** maskBits, plat::BITMAPINFO** header, KSTRect&) {
  if (maskBits) *maskBits = nullptr;
  if (header) *header = nullptr;
  return false;
}
