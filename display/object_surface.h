#pragma once
// Off-screen surfaces: the page image of each view (the screen buffer) and
// the bitmaps single objects are composed in. Their bounds are in page
// coordinates and their device context has its origin at the bounds'
// top-left, so drawing at a page point lands on the matching pixel.

#include <cstdint>
#include <memory>
#include <vector>

#include "display/device_context.h"
#include "display/drawing_surface.h"

class KSTFX;
class KSTRunView;

// A surface whose invalidations also reach the surface it is drawn onto.
class KSTObjectSurface : public KSTDrawingSurface {
 public:
  explicit KSTObjectSurface(KSTDrawingSurface* owner) : owner_(owner) {}

  void AddDirtyRect(const KSTRect& rect) override;
  void InvalidateAll() override;
  // Puts the surface's source rectangle onto the target's destination
  // rectangle (the owner's context when the target is null).
  virtual void DrawTo(const KSTRect& source, const KSTRect& dest, KSTDeviceContext* extraMask,
                      KSTDeviceContext* target, int translucency) = 0;
  virtual void InvalidateOwner(const KSTRect& rect);

  KSTDrawingSurface* GetOwner() const { return owner_; }

 protected:
  KSTDrawingSurface* owner_;
};

// An off-screen colour bitmap with an optional 1-bit mask (white opaque).
class KSTBitmapObjectSurface : public KSTObjectSurface {
 public:
  // The largest bitmap side: larger stored rectangles are cut to it.
  static constexpr int kMaxSide = 16384;

  // `bits` is the depth wanted; the bitmaps are made by MakeBitmaps.
  KSTBitmapObjectSurface(KSTDrawingSurface* owner, KSTRunView* view, bool forceDIB, int bits, bool hasMask);
  ~KSTBitmapObjectSurface() override;

  void Flush() override { KSTDrawingSurface::Flush(); }
  void MoveTo(int x, int y, bool invalidate) override;
  void SetBounds(const KSTRect& rect) override;
  KSTDeviceContext* GetDeviceContext() override;
  bool LockBits(void** colourBits, void** maskBits, plat::BITMAPINFO** header, KSTRect& rect) override;
  bool LockMask(void** maskBits, plat::BITMAPINFO** header, KSTRect& rect) override;
  void UnlockBits(bool copyBack) override;
  int GetBitsPerPixel() override { return bits_; }
  KSTRect ScrollRect(const KSTRect& rect, int /*dx*/, int /*dy*/) override { return rect; }
  void RedrawRect(const KSTRect& /*rect*/) override {}
  void DrawTo(const KSTRect& source, const KSTRect& dest, KSTDeviceContext* extraMask, KSTDeviceContext* target,
              int translucency) override;

  // Gives back the device context and the memory contexts; the bitmaps stay.
  virtual void ReleaseDCs();
  // The rectangle that sizes the bitmap.
  virtual KSTRect GetRect() const { return bounds_; }

  bool IsDIBSection() const { return dib_; }
  bool HasMask() const { return hasMask_; }
  // The bitmap's size, as made.
  int GetBitmapWidth() const { return width_; }
  int GetBitmapHeight() const { return height_; }

 protected:
  // Makes the bitmaps for the current bounds, filled black, then
  // invalidates the whole surface.
  void MakeBitmaps();

  KSTRunView* view_;

 private:
  struct Lock {
    plat::HBITMAP bitmap;
    plat::HDC dc;
    plat::HGDIOBJ previous;
    void* bits = nullptr;
    std::vector<std::uint8_t> header;
  };

  void FreeBitmaps();
  void FreeLock();
  bool MakeLockSection(plat::HDC source, int bits, const KSTRect& device, Lock& out);
  std::vector<std::uint8_t> MakeHeader(int width, int height, int bits) const;

  plat::HDC colourDC_;
  plat::HBITMAP colour_;
  plat::HGDIOBJ previousColour_;
  plat::HDC maskDC_;
  plat::HBITMAP mask_;
  plat::HGDIOBJ previousMask_;
  bool dib_;
  bool hasMask_;
  int bits_;
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<KSTDeviceContext> dc_;
  void* colourBits_ = nullptr;
  std::vector<std::uint8_t> colourHeader_;
  void* maskBits_ = nullptr;
  std::vector<std::uint8_t> maskHeader_;
  Lock colourLock_, maskLock_;
  KSTRect locked_{0, 0, -1, -1};  // relative to the surface's top-left
};

// The page image of one run view.
class KSTScreenBuffer : public KSTBitmapObjectSurface {
 public:
  KSTScreenBuffer(KSTRunView* view, const KSTRect& rect, bool forceDIB);
  ~KSTScreenBuffer() override;

  // Drops a finished pending effect first.
  void Flush() override;
  // Paints the page's objects into the rectangle, from the topmost object
  // that covers it opaquely (or from a white fill) upwards.
  void RedrawRect(const KSTRect& rect) override;

  // Owned; replaces (and deletes) the previous one.
  void SetPendingEffect(std::unique_ptr<KSTFX> effect);
  KSTFX* GetPendingEffect() const { return effect_.get(); }
  bool IsEffectDone() const;
  // The view's redraw: the pending effect paints, or the buffer is flushed
  // and copied to the window.
  void BlitRect(const KSTRect& source, const KSTRect& dest);
  virtual void BlitToWindow(const KSTRect& source, const KSTRect& dest, KSTDeviceContext* extraMask,
                            KSTDeviceContext* target);
  // The same copy without flushing first (the paint handler's).
  void PaintToWindow(const KSTRect& source, const KSTRect& dest, KSTDeviceContext* target);

 private:
  void DropDoneEffect();
  void CopyToWindow(const KSTRect& source, const KSTRect& dest, KSTDeviceContext* extraMask, KSTDeviceContext* target);

  std::unique_ptr<KSTFX> effect_;
};

// The screen's depth.
int KSTGetScreenBitsPerPixel();

class KSTGraphicalObject;

// The off-screen bitmap of one graphical object. With the composing flag
// the object puts the surface onto its owner itself; with a painter (a
// deeper surface the object really draws into) a redraw copies the
// painter's pixels in.
class KSTBitmapGraphicalObjectSurface : public KSTBitmapObjectSurface {
 public:
  KSTBitmapGraphicalObjectSurface(KSTGraphicalObject* object, KSTDrawingSurface* owner, KSTRunView* view, int bits,
                                  bool hasMask, bool composing);

  void RedrawRect(const KSTRect& rect) override;
  void DrawTo(const KSTRect& source, const KSTRect& dest, KSTDeviceContext* extraMask, KSTDeviceContext* target,
              int translucency) override;
  // With the composing flag the rectangle first grows by the shadow.
  void InvalidateOwner(const KSTRect& rect) override;
  // The bounds, but no more than twice the owner's size each way.
  KSTRect GetRect() const override;

  void SetPainter(KSTBitmapObjectSurface* painter) { painter_ = painter; }
  KSTGraphicalObject* GetObject() const { return object_; }

 private:
  KSTGraphicalObject* object_;
  bool composing_;
  KSTBitmapObjectSurface* painter_ = nullptr;
};
