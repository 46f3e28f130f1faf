#pragma once
// Anything that can be drawn into: bounds in page coordinates and a list of
// dirty rectangles. Painting is lazy: whoever changes the picture adds a
// dirty rectangle, and a later flush redraws exactly the listed ones.

#include <vector>

#include "display/kst_rect.h"
#include "platform/gdi/gdi.h"

class KSTDeviceContext;

class KSTDrawingSurface {
 public:
  KSTDrawingSurface() = default;
  KSTDrawingSurface(const KSTDrawingSurface&) = delete;
  KSTDrawingSurface& operator=(const KSTDrawingSurface&) = delete;
  virtual ~KSTDrawingSurface() = default;

  // Grows the last listed rectangle that intersects it (a touching edge does
  // not count), or appends a copy.
  virtual void AddDirtyRect(const KSTRect& rect);
  virtual void InvalidateAll() { AddDirtyRect(bounds_); }
  // Redraws every listed rectangle that meets the bounds, then empties the
  // list. Rectangles added while redrawing wait for the next flush.
  virtual void Flush();
  virtual KSTPoint GetOrigin() const { return {bounds_.left, bounds_.top}; }
  virtual void MoveTo(int x, int y, bool invalidate);
  virtual void SetBounds(const KSTRect& rect) { bounds_ = rect; }
  virtual KSTDeviceContext* GetDeviceContext() = 0;
  // Pixel access for the per-pixel operations; rect may be clipped or
  // widened by the surface and is answered in the same coordinates.
  virtual bool LockBits(void** colourBits, void** maskBits, plat::BITMAPINFO** header, KSTRect& rect) = 0;
  virtual bool LockMask(void** maskBits, plat::BITMAPINFO** header, KSTRect& rect);
  virtual void UnlockBits(bool copyBack) = 0;
  virtual int GetBitsPerPixel() = 0;
  virtual KSTRect ScrollRect(const KSTRect& rect, int dx, int dy) = 0;
  virtual void RedrawRect(const KSTRect& rect) = 0;

  const KSTRect& GetBounds() const { return bounds_; }
  const std::vector<KSTRect>& GetDirtyRects() const { return dirty_; }

 protected:
  KSTRect bounds_{0, 0, -1, -1};

 private:
  std::vector<KSTRect> dirty_;
};
