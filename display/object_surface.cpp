/*
 * Keeps off-screen bitmaps placed in page coordinates and moves their pixels between GDI drawing,
 * direct memory access and the window. Setting new bounds remakes the bitmaps, while the memory
 * contexts are made on demand by GetDeviceContext and given up again after a copy. Dirty marks go
 * to the surface itself and on to its owner. A pixel lock hands out the memory of a DIB section
 * directly, or else a temporary copy that UnlockBits writes back. The screen buffer paints the
 * page's objects from back to front and reaches the window by a plain copy or through a pending
 * effect.
 */
#include "display/object_surface.h"

#include <algorithm>
#include <cstring>

#include "display/fx_manager.h"
#include "display/kst_palette.h"
#include "display/run_view.h"
#include "engine/app.h"
#include "engine/page_instance.h"
#include "objects/graphical_object.h"
#include "platform/window/paint.h"

using namespace plat;

namespace {

// Null without an application object, so users of the result have to test it.
KSTPalette* PublicationPalette() {
  KSTApp* app = KSTGetApp();
  return app != nullptr ? app->GetPalette() : nullptr;
}

}  // namespace

int KSTGetScreenBitsPerPixel() {
  HDC screen = GetDC(HWND{});
  // Without a screen context a depth of 24 is assumed.
  const int bits = screen ? GetDeviceCaps(screen, BITSPIXEL) : 24;
  if (screen) ReleaseDC(HWND{}, screen);
  return bits;
}

// KSTObjectSurface ----------------------------------------------------------

void KSTObjectSurface::AddDirtyRect(const KSTRect& rect) {
  KSTDrawingSurface::AddDirtyRect(rect);
  // The rectangle is passed on unchanged because both surfaces use page coordinates. An owner that
  // is an object surface too passes it on to its own owner.
  if (owner_ != nullptr) owner_->AddDirtyRect(rect);
}

void KSTObjectSurface::InvalidateAll() {
  KSTDrawingSurface::AddDirtyRect(bounds_);
  if (owner_ != nullptr) owner_->AddDirtyRect(bounds_);
}

// Marks the owner alone; the surface's own pixels stay valid and are not redrawn for this.
void KSTObjectSurface::InvalidateOwner(const KSTRect& rect) {
  if (owner_ != nullptr) owner_->AddDirtyRect(rect);
}

// KSTBitmapObjectSurface ------------------------------------------------------

KSTBitmapObjectSurface::KSTBitmapObjectSurface(KSTDrawingSurface* owner, KSTRunView* view, bool forceDIB, int bits,
                                               bool hasMask)
    : KSTObjectSurface(owner), view_(view), dib_(forceDIB), hasMask_(hasMask), bits_(bits) {
  if (view_ != nullptr && view_->WantsDIBSurfaces()) dib_ = true;
  // A device-dependent bitmap takes the screen's depth, so any other depth needs a DIB section.
  if (bits_ != KSTGetScreenBitsPerPixel()) dib_ = true;
  // DIB sections come in two depths only: a wish for 16 or 32 bits becomes 24, and one for 4 bits
  // becomes 8. Without a DIB section the wanted depth is kept.
  if (dib_) bits_ = bits_ > 8 ? 24 : 8;
}

KSTBitmapObjectSurface::~KSTBitmapObjectSurface() {
  // The order matters: GDI does not delete a bitmap that is still selected into a context, so the
  // contexts go before the bitmaps.
  FreeLock();
  ReleaseDCs();
  FreeBitmaps();
}

// Builds header and colour table in one block, as GDI expects them. At 8 bits that is 40 + 256 * 4
// = 1064 bytes, at 1 bit 48, and at 24 bits the bare 40. The vector starts zeroed, so table
// entries not set here are black.
std::vector<std::uint8_t> KSTBitmapObjectSurface::MakeHeader(int width, int height, int bits) const {
  const int colours = bits == 1 ? 2 : bits == 8 ? 256 : 0;
  std::vector<std::uint8_t> header(sizeof(BITMAPINFOHEADER) + static_cast<std::size_t>(colours) * sizeof(RGBQUAD));
  auto* info = reinterpret_cast<BITMAPINFO*>(header.data());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = width;
  // A negative height makes the rows run top-down, so the first row in memory is the top one and
  // pixel rows count like page rows.
  info->bmiHeader.biHeight = -height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = static_cast<WORD>(bits);
  info->bmiHeader.biCompression = BI_RGB;
  RGBQUAD* table = reinterpret_cast<RGBQUAD*>(header.data() + sizeof(BITMAPINFOHEADER));
  if (bits == 1) {
    // Entry 0 stays black, so a mask bit of 1 reads as white, which means opaque.
    table[1] = RGBQUAD{255, 255, 255, 0};
    info->bmiHeader.biClrUsed = 2;
  } else if (bits == 8) {
    KSTPalette* palette = PublicationPalette();
    const RGBQUAD* source = palette != nullptr ? palette->GetColours() : nullptr;
    int count = palette != nullptr && source != nullptr ? std::min(palette->GetCount(), 256) : 0;
    if (count > 0) std::memcpy(table, source, static_cast<std::size_t>(count) * sizeof(RGBQUAD));
    // The full table is declared even when the palette is shorter; the entries after its last
    // colour remain black.
    info->bmiHeader.biClrUsed = 256;
  }
  return header;
}

void KSTBitmapObjectSurface::FreeBitmaps() {
  if (colour_) DeleteObject(colour_);
  if (mask_) DeleteObject(mask_);
  colour_ = HBITMAP{};
  mask_ = HBITMAP{};
  // The pixel pointers lead into the DIB sections just deleted, so they must not outlive them.
  colourBits_ = nullptr;
  maskBits_ = nullptr;
  colourHeader_.clear();
  maskHeader_.clear();
  width_ = height_ = 0;
}

void KSTBitmapObjectSurface::MakeBitmaps() {
  // Locks and contexts have to let go of the old bitmaps before these can be deleted.
  FreeLock();
  ReleaseDCs();
  FreeBitmaps();
  // GetRect is virtual: a subclass can make the bitmap smaller than the bounds without changing
  // the bounds.
  const KSTRect r = GetRect();
  // Never a negative size, and never a bitmap the size of a damaged record.
  const int w = std::clamp(r.Width(), 0, kMaxSide);
  const int h = std::clamp(r.Height(), 0, kMaxSide);
  if (w > 0 && h > 0) {
    if (dib_) {
      colourHeader_ = MakeHeader(w, h, bits_);
      colour_ = CreateDIBSection(HDC{}, reinterpret_cast<BITMAPINFO*>(colourHeader_.data()), DIB_RGB_COLORS,
                                 &colourBits_);
      if (hasMask_ && colour_) {
        maskHeader_ = MakeHeader(w, h, 1);
        mask_ = CreateDIBSection(HDC{}, reinterpret_cast<BITMAPINFO*>(maskHeader_.data()), DIB_RGB_COLORS,
                                 &maskBits_);
      }
    } else {
      HDC screen = GetDC(HWND{});
      // Made from the screen's context, because a fresh memory context would yield a monochrome
      // bitmap.
      colour_ = CreateCompatibleBitmap(screen, w, h);
      if (screen) ReleaseDC(HWND{}, screen);
      if (hasMask_ && colour_) mask_ = CreateBitmap(w, h, 1, 1, nullptr);
    }
    // All or nothing: if a wanted mask fails, the colour bitmap is freed as well and the size
    // stays 0 by 0, so no half-made surface is ever drawn into.
    if (!colour_ || (hasMask_ && !mask_)) {
      KSTReportWindowError(KSTWindowError::CreateBitmap);
      FreeBitmaps();
    } else {
      width_ = w;
      height_ = h;
      // New bitmaps start black: in the mask that is fully transparent.
      HDC dc = CreateCompatibleDC(HDC{});
      if (dc) {
        // The context's original bitmap is remembered from this first selection only. It goes back
        // in before the context is deleted, which also releases the colour bitmap or the mask.
        HGDIOBJ previous = SelectObject(dc, colour_);
        PatBlt(dc, 0, 0, w, h, BLACKNESS);
        if (mask_) {
          SelectObject(dc, mask_);
          PatBlt(dc, 0, 0, w, h, BLACKNESS);
        }
        SelectObject(dc, previous);
        DeleteDC(dc);
      } else {
        KSTReportWindowError(KSTWindowError::CreateCompatibleDC);
      }
    }
  }
  // Runs even when no bitmap was made, so the owner still repaints the area.
  InvalidateAll();
}

void KSTBitmapObjectSurface::MoveTo(int x, int y, bool invalidate) {
  // The owner is marked twice, before and after the move, so that both the place left behind and
  // the new place are repainted.
  if (owner_ != nullptr && invalidate) owner_->AddDirtyRect(bounds_);
  // The origin has to follow the position, or drawing at a page point would land on the wrong
  // pixel. The bitmaps are not remade.
  if (KSTDeviceContext* dc = GetDeviceContext()) dc->SetOrigin(x, y);
  KSTDrawingSurface::MoveTo(x, y, invalidate);
  if (owner_ != nullptr && invalidate) owner_->AddDirtyRect(bounds_);
}

void KSTBitmapObjectSurface::SetBounds(const KSTRect& rect) {
  // Unchanged bounds keep the bitmaps and their pixels; different ones remake them, which loses
  // the contents.
  if (rect == bounds_ && (colour_ || width_ == 0)) return;
  bounds_ = rect;
  // Unset bounds (right left of left) become one pixel at the top-left:
  // for {0, 0, -1, -1} that is {0, 0, 1, 1}, and never a negative size.
  if (bounds_.right < bounds_.left) {
    bounds_.right = bounds_.left + 1;
    bounds_.bottom = bounds_.top + 1;
  }
  // Equal edges are left alone: {5, 5, 5, 9} stays zero wide and gets no bitmap.
  if (bounds_.bottom < bounds_.top) bounds_.bottom = bounds_.top + 1;
  MakeBitmaps();
  if (dc_) dc_->SetOrigin(bounds_.left, bounds_.top);
}

// Makes the context on first use and then hands out the same one until ReleaseDCs. Callers must
// not keep the pointer across DrawTo or a copy to the window, since both end by releasing it. Null
// means there is no bitmap or no memory context could be made.
KSTDeviceContext* KSTBitmapObjectSurface::GetDeviceContext() {
  if (!dc_) {
    if (!colour_) return nullptr;
    colourDC_ = CreateCompatibleDC(HDC{});
    if (!colourDC_) {
      KSTReportWindowError(KSTWindowError::CreateCompatibleDC);
      return nullptr;
    }
    // The previous bitmap is kept so that ReleaseDCs can put it back.
    previousColour_ = SelectObject(colourDC_, colour_);
    dc_ = std::make_unique<KSTDeviceContext>(colourDC_, this);
    dc_->SetOrigin(bounds_.left, bounds_.top);
    if (mask_) {
      maskDC_ = CreateCompatibleDC(HDC{});
      if (maskDC_) {
        previousMask_ = SelectObject(maskDC_, mask_);
        dc_->SetMaskDC(maskDC_);
      } else {
        // A missing mask context is reported but not fatal: drawing goes on with the colour bitmap
        // alone.
        KSTReportWindowError(KSTWindowError::CreateCompatibleDC);
      }
    }
    if (KSTPalette* palette = PublicationPalette()) {
      if (HPALETTE handle = palette->GetHPalette()) dc_->SelectPalette(handle);
    }
  }
  return dc_.get();
}

void KSTBitmapObjectSurface::ReleaseDCs() {
  // The wrapper goes first because it works on the memory contexts deleted below.
  dc_.reset();
  if (colourDC_) {
    // Putting the original bitmap back frees ours, which GDI allows in only one context at a time.
    // The bitmap and its pixels survive.
    SelectObject(colourDC_, previousColour_);
    DeleteDC(colourDC_);
    colourDC_ = HDC{};
  }
  if (maskDC_) {
    SelectObject(maskDC_, previousMask_);
    DeleteDC(maskDC_);
    maskDC_ = HDC{};
  }
}

void KSTBitmapObjectSurface::DrawTo(const KSTRect& source, const KSTRect& dest, KSTDeviceContext* extraMask,
                                    KSTDeviceContext* target, int /*translucency*/) {
  // A null target means the owner's context; without an owner either, nothing is copied.
  if (target == nullptr && owner_ != nullptr) target = owner_->GetDeviceContext();
  KSTDeviceContext* dc = GetDeviceContext();
  if (target == nullptr || dc == nullptr) return;
  {
    // The inner block ends the saved state's life before ReleaseDCs destroys the context it refers
    // to.
    KSTDeviceContextState state(*dc);
    // Translucent copies come with the blends; until then opaque.
    dc->CopyTo(*target, extraMask, source, dest);
  }
  ReleaseDCs();
}

// Pixel locks -------------------------------------------------------------

void KSTBitmapObjectSurface::FreeLock() {
  // Copes with half-made locks, such as a bitmap whose context failed, and with empty ones, so it
  // can be called at any time. Changes not yet copied back are lost.
  for (Lock* lock : {&colourLock_, &maskLock_}) {
    if (lock->dc) {
      SelectObject(lock->dc, lock->previous);
      DeleteDC(lock->dc);
    }
    if (lock->bitmap) DeleteObject(lock->bitmap);
    *lock = Lock{};
  }
  // A right edge left of the left one marks that nothing is locked; UnlockBits tests for this.
  locked_ = KSTRect(0, 0, -1, -1);
}

// Copies part of a context into a DIB section of its own, whose memory can then be read and
// written. The rectangle is relative to the bitmap's top-left. On failure the lock keeps what was
// made so far, and the caller must clear it with FreeLock.
bool KSTBitmapObjectSurface::MakeLockSection(HDC source, int bits, const KSTRect& device, Lock& out) {
  const int w = device.Width(), h = device.Height();
  out.header = MakeHeader(w, h, bits);
  out.bitmap = CreateDIBSection(HDC{}, reinterpret_cast<BITMAPINFO*>(out.header.data()), DIB_RGB_COLORS, &out.bits);
  if (!out.bitmap) {
    KSTReportWindowError(KSTWindowError::CreateBitmap);
    return false;
  }
  out.dc = CreateCompatibleDC(HDC{});
  if (!out.dc) {
    KSTReportWindowError(KSTWindowError::CreateCompatibleDC);
    return false;
  }
  out.previous = SelectObject(out.dc, out.bitmap);
  if (bits == 8) {
    // The palette gives the 8-bit copy the same colours as the table in its header.
    if (KSTPalette* palette = PublicationPalette()) {
      if (HPALETTE handle = palette->GetHPalette()) SelectPalette(out.dc, handle, FALSE);
    }
  }
  // A failed copy is reported, yet the section still counts as made.
  if (!BitBlt(out.dc, 0, 0, w, h, source, device.left, device.top, SRCCOPY)) {
    KSTReportWindowError(KSTWindowError::BitBlt);
  }
  return true;
}

// The rectangle works both ways: on input the wanted area in page coordinates, on output the area
// the returned bits really cover. Callers must use the output, which can be smaller, one pixel
// wider or the whole surface. After a false answer the pointers are null.
bool KSTBitmapObjectSurface::LockBits(void** colourBits, void** maskBits, BITMAPINFO** header, KSTRect& rect) {
  if (colourBits) *colourBits = nullptr;
  if (maskBits) *maskBits = nullptr;
  if (header) *header = nullptr;
  // GDI may queue drawing calls; they must be finished before memory is touched directly.
  GdiFlush();
  if (dib_) {
    if (!colour_) return false;
    if (colourBits) *colourBits = colourBits_;
    if (maskBits) *maskBits = maskBits_;
    if (header) *header = reinterpret_cast<BITMAPINFO*>(colourHeader_.data());
    // A DIB section always gives out the whole bitmap, whatever was asked for, because the pointer
    // is to its first pixel.
    rect = KSTRect(bounds_.left, bounds_.top, bounds_.left + width_, bounds_.top + height_);
    return true;
  }
  // Only one lock exists at a time: an earlier one is dropped without being copied back.
  FreeLock();
  if (!colour_) return false;
  // Only the pixels the bitmap has.
  const KSTRect have(bounds_.left, bounds_.top, bounds_.left + width_, bounds_.top + height_);
  KSTRect clipped;
  if (!clipped.Intersect(rect, have)) return false;
  // The copy is 8 or 24 bits deep, so callers meet no other format even when the bitmap has 16 or
  // 32 bits.
  const int bits = bits_ <= 8 ? 8 : 24;
  if (bits == 8) {
    KSTPalette* palette = PublicationPalette();
    if (palette == nullptr || palette->GetColours() == nullptr) return false;
  }
  // A 16-bit row of odd width modulo 4 is widened by one pixel, inside the
  // bitmap: to the left when the right edge is already reached.
  if (bits_ == 16 && clipped.Width() % 4 == 1) {
    // In a bitmap 8 wide, columns 0 to 5 become 0 to 6, and 3 to 8 become 2 to 8. A lock on all of
    // a bitmap 5 wide stays as it is.
    if (clipped.right < have.right) {
      ++clipped.right;
    } else if (clipped.left > have.left) {
      --clipped.left;
    }
  }
  KSTRect device = clipped;
  // Page to bitmap coordinates: with bounds starting at 100, a left edge of 110 becomes 10.
  device.SubtractOffset(KSTPoint(bounds_.left, bounds_.top));
  // Called for its side effect, as it makes the colour and mask contexts used next.
  GetDeviceContext();
  if (!colourDC_ || !MakeLockSection(colourDC_, bits, device, colourLock_)) {
    FreeLock();
    return false;
  }
  // If the mask's copy fails, the finished colour copy is given up too, so the caller never has to
  // handle half a lock.
  if (mask_ && maskDC_ && !MakeLockSection(maskDC_, 1, device, maskLock_)) {
    FreeLock();
    return false;
  }
  // Kept in bitmap coordinates for the copy back, while the caller gets page coordinates.
  locked_ = device;
  rect = clipped;
  if (colourBits) *colourBits = colourLock_.bits;
  if (maskBits) *maskBits = maskLock_.bits;
  if (header) *header = reinterpret_cast<BITMAPINFO*>(colourLock_.header.data());
  return true;
}

// Like LockBits, but for the mask alone. Outside DIB mode the colour lock stays empty, so
// UnlockBits then writes back only the mask. The header returned describes the 1-bit mask.
bool KSTBitmapObjectSurface::LockMask(void** maskBits, BITMAPINFO** header, KSTRect& rect) {
  if (maskBits) *maskBits = nullptr;
  if (header) *header = nullptr;
  if (!hasMask_ || !mask_) return false;
  GdiFlush();
  if (dib_) {
    if (maskBits) *maskBits = maskBits_;
    if (header) *header = reinterpret_cast<BITMAPINFO*>(maskHeader_.data());
    rect = KSTRect(bounds_.left, bounds_.top, bounds_.left + width_, bounds_.top + height_);
    return true;
  }
  FreeLock();
  const KSTRect have(bounds_.left, bounds_.top, bounds_.left + width_, bounds_.top + height_);
  KSTRect clipped;
  if (!clipped.Intersect(rect, have)) return false;
  KSTRect device = clipped;
  device.SubtractOffset(KSTPoint(bounds_.left, bounds_.top));
  GetDeviceContext();
  if (!maskDC_ || !MakeLockSection(maskDC_, 1, device, maskLock_)) {
    FreeLock();
    return false;
  }
  locked_ = device;
  rect = clipped;
  if (maskBits) *maskBits = maskLock_.bits;
  if (header) *header = reinterpret_cast<BITMAPINFO*>(maskLock_.header.data());
  return true;
}

void KSTBitmapObjectSurface::UnlockBits(bool copyBack) {
  // The caller wrote straight into the DIB section, so there is nothing to copy or free.
  if (dib_) return;
  if (copyBack && locked_.left < locked_.right) {
    const int w = locked_.Width(), h = locked_.Height();
    bool ok = true;
    // A part is written back only while the surface's own context for it still exists. DrawTo
    // releases these contexts, so drawing the surface between lock and unlock loses the changes.
    if (colourLock_.dc && colourDC_)
      ok = BitBlt(colourDC_, locked_.left, locked_.top, w, h, colourLock_.dc, 0, 0, SRCCOPY) && ok;
    if (maskLock_.dc && maskDC_)
      ok = BitBlt(maskDC_, locked_.left, locked_.top, w, h, maskLock_.dc, 0, 0, SRCCOPY) && ok;
    if (!ok) KSTReportWindowError(KSTWindowError::BitBlt);
  }
  FreeLock();
}

// KSTScreenBuffer -----------------------------------------------------------

KSTScreenBuffer::KSTScreenBuffer(KSTRunView* view, const KSTRect& rect, bool forceDIB)
    : KSTBitmapObjectSurface(view, view, forceDIB, view != nullptr ? view->GetBitsPerPixel() : 24, false) {
  // The base constructor makes no bitmaps; setting the bounds does.
  SetBounds(rect);
}

KSTScreenBuffer::~KSTScreenBuffer() = default;

void KSTScreenBuffer::DropDoneEffect() {
  if (effect_ && effect_->IsDone()) effect_.reset();
}

void KSTScreenBuffer::Flush() {
  DropDoneEffect();
  KSTDrawingSurface::Flush();
}

void KSTScreenBuffer::SetPendingEffect(std::unique_ptr<KSTFX> effect) { effect_ = std::move(effect); }

// No pending effect counts as done, so a caller waiting for the end need not check for one first.
bool KSTScreenBuffer::IsEffectDone() const { return !effect_ || effect_->IsDone(); }

// Walks the objects twice with one cursor: first from the top down to find where painting can
// start, then upwards from there. The cursor must stay where the first walk stopped, since Next
// continues from that position.
void KSTScreenBuffer::RedrawRect(const KSTRect& r) {
  KSTPageInstance* instance = view_ != nullptr ? view_->GetPageInstance() : nullptr;
  if (instance == nullptr) return;
  KSTContainerCursor cursor(*instance);
  // The topmost object opaque over the whole rectangle: nothing below it
  // shows, so drawing starts there.
  KSTRecursiveObjectContainer* start = nullptr;
  for (KSTRecursiveObjectContainer* n = cursor.Last(false); n != nullptr; n = cursor.Previous(false)) {
    auto* object = dynamic_cast<KSTGraphicalObject*>(n);
    if (object == nullptr) continue;
    const KSTRect b = object->GetBounds();
    // Compares the first and last pixel of the rectangle, as right and bottom are exclusive. For
    // {0, 0, 10, 10} the last pixel is 9, so an object with exactly these bounds covers it.
    const bool covers = b.left <= r.left && r.left < b.right && b.top <= r.top && r.top < b.bottom &&
                        b.left <= r.right - 1 && r.right - 1 < b.right && b.top <= r.bottom - 1 &&
                        r.bottom - 1 < b.bottom;
    if (covers && !object->IsNotOpaque()) {
      start = n;
      break;
    }
  }
  KSTDeviceContext* dc = GetDeviceContext();
  if (dc == nullptr) return;
  // No object hides the background, so old pixels are wiped with white and the cursor is set back
  // to the lowest object.
  if (start == nullptr) {
    dc->SelectSolidPenRGB(255, 255, 255);
    dc->SelectSolidBrushRGB(255, 255, 255);
    dc->DrawRectangle(r);
    start = cursor.First(false);
  }
  // Drawing upwards lets higher objects land on top; nodes that are not graphical are skipped.
  for (KSTRecursiveObjectContainer* n = start; n != nullptr; n = cursor.Next(false)) {
    if (auto* object = dynamic_cast<KSTGraphicalObject*>(n)) object->Present(r, *dc);
  }
}

void KSTScreenBuffer::BlitRect(const KSTRect& source, const KSTRect& dest) {
  // A finished effect goes first, so that this redraw already takes the plain path.
  DropDoneEffect();
  if (effect_) {
    effect_->Paint(source, dest);
  } else {
    BlitToWindow(source, dest, nullptr, nullptr);
  }
}

void KSTScreenBuffer::BlitToWindow(const KSTRect& source, const KSTRect& dest, KSTDeviceContext* extraMask,
                                   KSTDeviceContext* target) {
  // The base flush is called directly, so a finished effect is not deleted here. That matters if
  // an effect calls this from its own Paint.
  KSTDrawingSurface::Flush();
  CopyToWindow(source, dest, extraMask, target);
}

void KSTScreenBuffer::PaintToWindow(const KSTRect& source, const KSTRect& dest, KSTDeviceContext* target) {
  // Without the flush, areas still marked dirty are copied with their old pixels.
  CopyToWindow(source, dest, nullptr, target);
}

void KSTScreenBuffer::CopyToWindow(const KSTRect& source, const KSTRect& dest, KSTDeviceContext* extraMask,
                                   KSTDeviceContext* target) {
  if (view_ == nullptr) return;
  if (target == nullptr) target = view_->GetDeviceContext();
  KSTDeviceContext* dc = GetDeviceContext();
  if (target != nullptr && dc != nullptr) dc->CopyTo(*target, extraMask, source, dest);
  // Gives up the buffer's own contexts even when nothing was copied; the target stays with its
  // owner.
  ReleaseDCs();
}

// KSTBitmapGraphicalObjectSurface ---------------------------------------------

KSTBitmapGraphicalObjectSurface::KSTBitmapGraphicalObjectSurface(KSTGraphicalObject* object, KSTDrawingSurface* owner,
                                                                 KSTRunView* view, int bits, bool hasMask,
                                                                 bool composing)
    : KSTBitmapObjectSurface(owner, view, false, bits, hasMask || (view != nullptr && view->WantsMasks())),
      object_(object),
      composing_(composing) {}

// With an owner of 640 by 480, an object of 2000 by 300 gets a bitmap of 1280 by 300. The top-left
// stays, and so do the bounds. An owner that is not a bitmap surface sets no limit.
KSTRect KSTBitmapGraphicalObjectSurface::GetRect() const {
  KSTRect r = bounds_;
  auto* owner = dynamic_cast<KSTBitmapObjectSurface*>(owner_);
  if (owner != nullptr) {
    const KSTRect o = owner->GetRect();
    if (r.Width() > 2 * o.Width()) r.right = r.left + 2 * o.Width();
    if (r.Height() > 2 * o.Height()) r.bottom = r.top + 2 * o.Height();
  }
  return r;
}

void KSTBitmapGraphicalObjectSurface::InvalidateOwner(const KSTRect& rect) {
  // Works on a copy, because the shadow enlarges the rectangle in place and the caller's must stay
  // as it is.
  KSTRect r = rect;
  if (composing_ && object_ != nullptr) object_->GrowByShadow(r);
  KSTObjectSurface::InvalidateOwner(r);
}

void KSTBitmapGraphicalObjectSurface::RedrawRect(const KSTRect& rect) {
  if (painter_ != nullptr) {
    // The painter must be up to date before its pixels are taken.
    painter_->Flush();
    KSTDeviceContext* dc = GetDeviceContext();
    if (dc == nullptr) return;
    // A black mask is transparent, so places no longer drawn do not keep their old opacity.
    dc->FillMaskBlack(rect);
    // Source and destination are the same rectangle because both surfaces use page coordinates.
    painter_->DrawTo(rect, rect, nullptr, dc, 0);
    return;
  }
  KSTDeviceContext* dc = GetDeviceContext();
  if (dc == nullptr || object_ == nullptr) return;
  dc->FillMaskBlack(rect);
  object_->Paint(rect, *dc);
}

void KSTBitmapGraphicalObjectSurface::DrawTo(const KSTRect& source, const KSTRect& dest, KSTDeviceContext* extraMask,
                                             KSTDeviceContext* target, int translucency) {
  // The object's own compositing (shadow, translucency, transparency) comes
  // with the page objects; until then the plain copy.
  KSTBitmapObjectSurface::DrawTo(source, dest, extraMask, target, translucency);
}
