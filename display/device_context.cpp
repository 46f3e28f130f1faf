/*
 * Draws on a target context and, when there is one, repeats the drawing on a mask context, where
 * white marks the pixels that were covered. Coordinates are moved by the origin just before each
 * GDI call, and the pens, brushes, font, clip and palette selected here are state that later calls
 * share and the destructor undoes. For direct pixel access a rectangle is locked into bitmap
 * sections and written back on unlocking, unless a drawing surface is attached and does this
 * itself. Copies to another context go through the masks when there are any, so only covered
 * pixels arrive.
 */
#include "display/device_context.h"

#include <algorithm>
#include <cstring>

#include "display/drawing_surface.h"
#include "display/kst_palette.h"
#include "engine/app.h"
#include "platform/window/paint.h"

using namespace plat;

void KSTReportWindowError(KSTWindowError code) {
  // With no application object the error is dropped, and the caller carries on either way.
  if (KSTApp* app = KSTGetApp()) app->ReportWindowError(static_cast<int>(code));
}

namespace {

HGDIOBJ Stock(int index) { return GetStockObject(index); }

// Selects into dc, reporting a failed selection with 14.
HGDIOBJ SelectReported(HDC dc, HGDIOBJ object) {
  // The displaced object is returned so that it can be put back later. A null result stays null in
  // the saved field, and the restoring code then skips it.
  HGDIOBJ previous = SelectObject(dc, object);
  if (!previous) KSTReportWindowError(KSTWindowError::SelectObject);
  return previous;
}

COLORREF Pack(int red, int green, int blue) {
  // The casts keep the low eight bits, so values outside 0..255 wrap: 256 becomes 0 and -1 becomes
  // 255.
  return RGB(static_cast<BYTE>(red), static_cast<BYTE>(green), static_cast<BYTE>(blue));
}

}  // namespace

KSTDeviceContext::KSTDeviceContext(HDC target, KSTDrawingSurface* surface) : target_(target), surface_(surface) {
  // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining them, so no
  // mixed colours arise. A null target is allowed; the drawing methods test for it.
  if (target_) SetStretchBltMode(target_, COLORONCOLOR);
}

KSTDeviceContext::~KSTDeviceContext() {
  // Frees a lock still held without writing it back, so edits not passed to UnlockBits are lost.
  // The selected objects follow, each taken out of the contexts before it is deleted. The contexts
  // themselves are not released here.
  ReleaseLock();
  DeletePen();
  DeleteBrush();
  RestorePalette();
  ClearClip();
  if (ownsFont_ && font_) {
    if (target_) SelectObject(target_, Stock(SYSTEM_FONT));
    if (mask_) SelectObject(mask_, Stock(SYSTEM_FONT));
    DeleteObject(font_);
  }
}

void KSTDeviceContext::SetMaskDC(HDC mask) {
  // Set the mask before selecting pens, brushes, a font or a clip: what is already selected in the
  // target is not carried over to it.
  mask_ = mask;
  if (mask_) SetStretchBltMode(mask_, COLORONCOLOR);
}

int KSTDeviceContext::GetDeviceCaps(int index) {
  // An attached surface answers for the colour depth, whatever the target would report.
  if (index == BITSPIXEL && surface_) return surface_->GetBitsPerPixel();
  return target_ ? plat::GetDeviceCaps(target_, index) : 0;
}

RECT KSTDeviceContext::Device(const KSTRect& rect) const {
  KSTRect r = rect;
  // With the origin at (100, 50), the rectangle 110, 60, 150, 90 becomes 10, 10, 50, 40.
  r.SubtractOffset(origin_);
  return r.ToRECT();
}

std::vector<POINT> KSTDeviceContext::Translate(const POINT* points, int count) const {
  std::vector<POINT> out;
  // The empty result tells the callers that there is nothing to draw.
  if (points == nullptr || count <= 0) return out;
  out.assign(points, points + count);
  for (POINT& p : out) {
    p.x = X(p.x);
    p.y = Y(p.y);
  }
  return out;
}

// Pens and brushes ---------------------------------------------------------

void KSTDeviceContext::InstallPens(HPEN target, HPEN mask) {
  // Both pens become this object's to delete. The old ones go first, so the pen saved below is the
  // context's original and not one made here.
  DeletePen();
  if (target_ && target) {
    previousPen_ = SelectReported(target_, target);
    pen_ = target;
  } else if (target) {
    // With no context to hold it, the pen would leak.
    DeleteObject(target);
  }
  if (mask_ && mask) {
    previousMaskPen_ = SelectReported(mask_, mask);
    maskPen_ = mask;
  } else if (mask && mask.value != Stock(WHITE_PEN).value) {
    // SelectSolidPen hands over the stock white pen even without a mask; the test above keeps that
    // one from being deleted.
    DeleteObject(mask);
  }
}

void KSTDeviceContext::InstallBrushes(HBRUSH target, HBRUSH mask) {
  DeleteBrush();
  if (target_ && target) {
    // GDI applies a new brush origin to the next brush selected, so this has to come before the
    // selection.
    SetBrushOrgEx(target_, origin_.x, origin_.y, nullptr);
    previousBrush_ = SelectReported(target_, target);
    brush_ = target;
  } else if (target) {
    DeleteObject(target);
  }
  if (mask_ && mask) {
    SetBrushOrgEx(mask_, origin_.x, origin_.y, nullptr);
    previousMaskBrush_ = SelectReported(mask_, mask);
    maskBrush_ = mask;
  } else if (mask) {
    DeleteObject(mask);
  }
}

void KSTDeviceContext::SelectSolidPen(COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  // After a failure the old pen is still removed below, which leaves the target with its original
  // one.
  if (!pen) KSTReportWindowError(KSTWindowError::CreatePen);
  // Stock objects are never deleted by the layer, so the mask may share one.
  InstallPens(pen, HPEN(Stock(WHITE_PEN)));
}

void KSTDeviceContext::SelectSolidPenRGB(int red, int green, int blue) { SelectSolidPen(Pack(red, green, blue)); }

void KSTDeviceContext::SelectPen(int width, COLORREF colour, int style) {
  HPEN pen = CreatePen(style, width, colour);
  if (!pen) KSTReportWindowError(KSTWindowError::CreatePen);
  HPEN maskPen;
  if (mask_) {
    // Same width and style as the visible pen, so the mask marks the same stroke.
    maskPen = CreatePen(style, width, RGB(255, 255, 255));
    if (!maskPen) KSTReportWindowError(KSTWindowError::CreatePen);
  }
  InstallPens(pen, maskPen);
}

void KSTDeviceContext::SelectSolidBrush(COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) KSTReportWindowError(KSTWindowError::CreateBrush);
  // Stays null without a mask, and InstallBrushes then leaves the mask side alone.
  HBRUSH maskBrush;
  if (mask_) {
    maskBrush = CreateSolidBrush(RGB(255, 255, 255));
    if (!maskBrush) KSTReportWindowError(KSTWindowError::CreateBrush);
  }
  InstallBrushes(brush, maskBrush);
}

void KSTDeviceContext::SelectSolidBrushRGB(int red, int green, int blue) { SelectSolidBrush(Pack(red, green, blue)); }

void KSTDeviceContext::SelectNullBrush() {
  // Shapes drawn from now on have only an outline, in the mask too, so their inside does not count
  // as covered. As brush_ and maskBrush_ stay null, the next DeleteBrush puts the old brushes back
  // and deletes nothing.
  DeleteBrush();
  if (target_) previousBrush_ = SelectReported(target_, Stock(NULL_BRUSH));
  if (mask_) previousMaskBrush_ = SelectReported(mask_, Stock(NULL_BRUSH));
}

void KSTDeviceContext::DeletePen() {
  // The originals go back first, because GDI does not delete an object that is still selected.
  // Clearing the fields afterwards lets this run again with no effect.
  if (target_ && previousPen_) SelectObject(target_, previousPen_);
  if (mask_ && previousMaskPen_) SelectObject(mask_, previousMaskPen_);
  previousPen_ = previousMaskPen_ = HGDIOBJ();
  if (pen_) DeleteObject(pen_);
  if (maskPen_) DeleteObject(maskPen_);
  pen_ = maskPen_ = HPEN();
}

void KSTDeviceContext::DeleteBrush() {
  if (target_ && previousBrush_) SelectObject(target_, previousBrush_);
  if (mask_ && previousMaskBrush_) SelectObject(mask_, previousMaskBrush_);
  previousBrush_ = previousMaskBrush_ = HGDIOBJ();
  if (brush_) DeleteObject(brush_);
  if (maskBrush_) DeleteObject(maskBrush_);
  brush_ = maskBrush_ = HBRUSH();
}

void KSTDeviceContext::SelectMaskPen(bool white, int width, int style) {
  // Changes the mask's pen alone, so that a caller can mark pixels as covered with white or as
  // uncovered with black without touching the target's pen. If creating or selecting fails, the
  // earlier mask pen stays in use and nothing is reported.
  if (!mask_) return;
  HPEN pen = CreatePen(style, width, white ? RGB(255, 255, 255) : RGB(0, 0, 0));
  if (!pen) return;
  HGDIOBJ previous = SelectObject(mask_, pen);
  if (!previous) {
    DeleteObject(pen);
    return;
  }
  if (maskPen_) {
    DeleteObject(maskPen_);  // deferred by the layer until deselected
  } else {
    // Saved only when no mask pen of ours was in place. Otherwise the displaced pen is ours, and
    // DeletePen would later select a deleted pen.
    previousMaskPen_ = previous;
  }
  maskPen_ = pen;
}

void KSTDeviceContext::SelectMaskBrush(bool white) {
  // The brush counterpart of SelectMaskPen, with the same rules for failure and for the saved
  // original.
  if (!mask_) return;
  HBRUSH brush = CreateSolidBrush(white ? RGB(255, 255, 255) : RGB(0, 0, 0));
  if (!brush) return;
  SetBrushOrgEx(mask_, origin_.x, origin_.y, nullptr);
  HGDIOBJ previous = SelectObject(mask_, brush);
  if (!previous) {
    DeleteObject(brush);
    return;
  }
  if (maskBrush_) {
    DeleteObject(maskBrush_);
  } else {
    previousMaskBrush_ = previous;
  }
  maskBrush_ = brush;
}

// Shapes -------------------------------------------------------------------

void KSTDeviceContext::MoveTo(int x, int y) {
  // Each context has its own current position, so both must move or the next LineTo would start
  // from different points.
  if (target_) MoveToEx(target_, X(x), Y(y), nullptr);
  if (mask_) MoveToEx(mask_, X(x), Y(y), nullptr);
}

void KSTDeviceContext::LineTo(int x, int y) {
  if (target_) plat::LineTo(target_, X(x), Y(y));
  if (mask_) plat::LineTo(mask_, X(x), Y(y));
}

void KSTDeviceContext::DrawLine(int x1, int y1, int x2, int y2) {
  // GDI leaves out the last pixel of a line: from (0, 0) to (10, 0) it paints x = 0 to 9. The
  // current position ends at the second point.
  MoveTo(x1, y1);
  LineTo(x2, y2);
}

void KSTDeviceContext::DrawRectangle(const KSTRect& rect) {
  // The right and bottom edges are exclusive, as usual in GDI, and the inside is filled with the
  // selected brush.
  const RECT r = Device(rect);
  if (target_) Rectangle(target_, r.left, r.top, r.right, r.bottom);
  if (mask_) Rectangle(mask_, r.left, r.top, r.right, r.bottom);
}

void KSTDeviceContext::DrawRoundRect(const KSTRect& rect, int cornerWidth, int cornerHeight) {
  // Only the rectangle is moved by the origin; the corner sizes are lengths and pass unchanged.
  const RECT r = Device(rect);
  if (target_) RoundRect(target_, r.left, r.top, r.right, r.bottom, cornerWidth, cornerHeight);
  if (mask_) RoundRect(mask_, r.left, r.top, r.right, r.bottom, cornerWidth, cornerHeight);
}

void KSTDeviceContext::DrawEllipse(const KSTRect& rect) {
  const RECT r = Device(rect);
  if (target_) Ellipse(target_, r.left, r.top, r.right, r.bottom);
  if (mask_) Ellipse(mask_, r.left, r.top, r.right, r.bottom);
}

void KSTDeviceContext::DrawPolyline(const POINT* points, int count) {
  const std::vector<POINT> p = Translate(points, count);
  if (p.empty()) return;
  if (target_) Polyline(target_, p.data(), count);
  if (mask_) Polyline(mask_, p.data(), count);
}

void KSTDeviceContext::DrawPolyBezier(const POINT* points, int count) {
  // GDI expects a start point and three more for each curve, so 4, 7 or 10 points; the count is
  // passed on unchecked.
  const std::vector<POINT> p = Translate(points, count);
  if (p.empty()) return;
  if (target_) PolyBezier(target_, p.data(), static_cast<DWORD>(count));
  if (mask_) PolyBezier(mask_, p.data(), static_cast<DWORD>(count));
}

void KSTDeviceContext::DrawPolygon(const POINT* points, int count) {
  // GDI closes the figure itself, so the first point need not be repeated at the end.
  const std::vector<POINT> p = Translate(points, count);
  if (p.empty()) return;
  if (target_) Polygon(target_, p.data(), count);
  if (mask_) Polygon(mask_, p.data(), count);
}

void KSTDeviceContext::FloodFill(int x, int y, COLORREF boundary) {
  if (target_) plat::FloodFill(target_, X(x), Y(y), boundary);
  if (mask_) plat::FloodFill(mask_, X(x), Y(y), boundary);
}

void KSTDeviceContext::PatBlt(int x, int y, int width, int height, std::uint32_t rop) {
  // The whole rectangle counts as covered, whatever the raster operation does to the target.
  if (mask_) plat::PatBlt(mask_, X(x), Y(y), width, height, WHITENESS);
  if (target_) plat::PatBlt(target_, X(x), Y(y), width, height, rop);
}

// Text ---------------------------------------------------------------------

void KSTDeviceContext::SetTextColour(COLORREF colour) {
  if (target_) SetTextColor(target_, colour);
  // White whatever the visible colour, so that even black text is marked as covered.
  if (mask_) SetTextColor(mask_, RGB(255, 255, 255));
}

void KSTDeviceContext::SetBkMode(int mode) {
  if (target_) plat::SetBkMode(target_, mode);
  if (mask_) plat::SetBkMode(mask_, mode);
}

void KSTDeviceContext::CreateFont(const LOGFONTA& font) {
  // The old font goes before the new one is tried, so after a failure none set through this object
  // is left.
  DeleteFont();
  HFONT created = CreateFontIndirectA(&font);
  if (!created) {
    KSTReportWindowError(KSTWindowError::CreateFont);
    return;
  }
  font_ = created;
  ownsFont_ = true;
  if (target_) SelectObject(target_, font_);
  if (mask_) SelectObject(mask_, font_);
}

void KSTDeviceContext::SelectFont(HFONT font) {
  // A null font just deselects the current one. Any other is borrowed and has to outlive its
  // selection here.
  DeleteFont();
  if (!font) return;
  font_ = font;
  ownsFont_ = false;
  if (target_) SelectObject(target_, font_);
  if (mask_) SelectObject(mask_, font_);
}

void KSTDeviceContext::DeleteFont() {
  if (!font_) return;
  // No earlier font is remembered, so the system font takes the place of ours and frees it for
  // deletion.
  if (target_) SelectObject(target_, Stock(SYSTEM_FONT));
  if (mask_) SelectObject(mask_, Stock(SYSTEM_FONT));
  // Only a font this context made is ours to delete; a selected one belongs
  // to whoever handed it over.
  if (ownsFont_) DeleteObject(font_);
  font_ = HFONT();
  ownsFont_ = false;
}

bool KSTDeviceContext::GetTextMetrics(TEXTMETRICA& metrics) {
  // Text is measured on the target alone; without one the result is false and the metrics are not
  // filled.
  return target_ && GetTextMetricsA(target_, &metrics);
}

SIZE KSTDeviceContext::GetTextExtent(const char* text, int count) {
  SIZE size{};
  // Null or empty text keeps the zero size.
  if (target_ && text && count > 0) GetTextExtentPoint32A(target_, text, count, &size);
  return size;
}

SIZE KSTDeviceContext::GetTextExtentEx(const char* text, int count, int maxWidth, int* fit, int* extents) {
  SIZE size{};
  // Set first, so the caller reads 0 when nothing can be measured. The extents are not touched in
  // that case.
  if (fit) *fit = 0;
  if (target_ && text && count > 0) GetTextExtentExPointA(target_, text, count, maxWidth, fit, extents, &size);
  return size;
}

void KSTDeviceContext::TextOut(int x, int y, const char* text, int count) {
  // The length comes from count, so the text needs no terminating zero.
  if (!text || count <= 0) return;
  if (target_) TextOutA(target_, X(x), Y(y), text, count);
  if (mask_) TextOutA(mask_, X(x), Y(y), text, count);
}

void KSTDeviceContext::SetTextJustification(int extra, int breakCount) {
  // GDI spreads the extra space over the break characters of the text drawn next. The mask needs
  // the same setting, or its glyphs would drift away from the visible ones.
  if (target_) plat::SetTextJustification(target_, extra, breakCount);
  if (mask_) plat::SetTextJustification(mask_, extra, breakCount);
}

// Clip and palette ---------------------------------------------------------

KSTRect KSTDeviceContext::GetClipBox() {
  // A right edge of -1 stands for no clip. SetClipRect reads the same value as a request to remove
  // it, and KSTDeviceContextState tests for it when restoring.
  if (!clip_) return KSTRect(0, 0, -1, -1);
  RECT box{};
  GetRgnBox(clip_, &box);
  KSTRect r(box);
  // The region is kept in device coordinates; adding the origin gives the caller's coordinates
  // back.
  r.AddOffset(origin_);
  return r;
}

void KSTDeviceContext::SetClipRect(const KSTRect& rect) {
  KSTRect r = rect;
  // Tested on the caller's rectangle, before the origin shifts its edges.
  const bool remove = rect.right == -1;
  if (!remove) r.SubtractOffset(origin_);
  if (clip_) {
    if (remove) {
      ClearClip();
      return;
    }
    RECT box{};
    // A new clip can only narrow the current one: 0, 0, 100, 100 followed by 50, 50, 200, 200
    // leaves 50, 50, 100, 100. To widen it, call ClearClip first. Rectangles that miss each other
    // give an empty region, which hides all drawing.
    GetRgnBox(clip_, &box);
    KSTRect narrowed;
    narrowed.Intersect(KSTRect(box), r);  // all zero when they miss
    r = narrowed;
    ClearClip();
  }
  if (remove) return;
  HRGN region = CreateRectRgn(r.left, r.top, r.right, r.bottom);
  if (!region) {
    KSTReportWindowError(KSTWindowError::CreateRegion);
    return;
  }
  // Kept after the selection, because GetClipBox and the next narrowing read their box from it.
  clip_ = region;
  if (target_) SelectClipRgn(target_, clip_);
  if (mask_) SelectClipRgn(mask_, clip_);
}

void KSTDeviceContext::ClearClip() {
  if (!clip_) return;
  // Selecting a null region lifts the clip; only then is our region deleted.
  if (target_) SelectClipRgn(target_, HRGN());
  if (mask_) SelectClipRgn(mask_, HRGN());
  DeleteObject(clip_);
  clip_ = HRGN();
}

void KSTDeviceContext::SelectPalette(HPALETTE palette) {
  // Puts the original palette back first, so that the one saved below is the context's own. A null
  // palette therefore still ends the earlier selection before it is reported.
  RestorePalette();
  if (!palette) {
    KSTReportWindowError(KSTWindowError::NullPalette);
    return;
  }
  if (!target_) return;
  previousPalette_ = plat::SelectPalette(target_, palette, FALSE);
  palette_ = palette;
}

void KSTDeviceContext::RestorePalette() {
  // palette_ is set only after a selection, which is what makes previousPalette_ valid here. The
  // palette itself is not deleted, as it belongs to the caller.
  if (target_ && palette_) plat::SelectPalette(target_, previousPalette_, FALSE);
  palette_ = previousPalette_ = HPALETTE();
}

void KSTDeviceContext::RealizePalette() {
  if (target_) plat::RealizePalette(target_);
}

// Mask editing -------------------------------------------------------------

void KSTDeviceContext::FillMaskBlack(const KSTRect& rect) {
  // Black marks the area as uncovered, so a masked copy leaves the destination as it is there.
  if (!mask_) return;
  const RECT r = Device(rect);
  FillRect(mask_, &r, HBRUSH(Stock(BLACK_BRUSH)));
}

void KSTDeviceContext::FillMaskWhite(const KSTRect& rect) {
  // White marks the area as covered, so a masked copy takes all of it.
  if (!mask_) return;
  const RECT r = Device(rect);
  FillRect(mask_, &r, HBRUSH(Stock(WHITE_BRUSH)));
}

void KSTDeviceContext::SetMaskPixelWhite(int x, int y) {
  if (mask_) SetPixelV(mask_, X(x), Y(y), RGB(255, 255, 255));
}

void KSTDeviceContext::SetMaskPixelBlack(int x, int y) {
  if (mask_) SetPixelV(mask_, X(x), Y(y), RGB(0, 0, 0));
}

void KSTDeviceContext::CopyMaskTo(KSTDeviceContext& destination, const KSTRect& source, const KSTRect& dest,
                                  std::uint32_t rop) {
  if (!mask_ || !destination.mask_) return;
  // Each rectangle is moved by the origin of its own context, and the two origins may differ.
  const RECT s = Device(source);
  const RECT d = destination.Device(dest);
  const int sw = s.right - s.left, sh = s.bottom - s.top;
  const int dw = d.right - d.left, dh = d.bottom - d.top;
  // Equal sizes need no stretching. The raster operation decides how the masks combine: SRCCOPY
  // replaces the destination's, SRCPAINT adds to it.
  if (sw == dw && sh == dh) {
    if (!BitBlt(destination.mask_, d.left, d.top, dw, dh, mask_, s.left, s.top, rop))
      KSTReportWindowError(KSTWindowError::BitBlt);
  } else if (!StretchBlt(destination.mask_, d.left, d.top, dw, dh, mask_, s.left, s.top, sw, sh, rop)) {
    KSTReportWindowError(KSTWindowError::StretchBlt);
  }
}

// Pixel access -------------------------------------------------------------

bool KSTDeviceContext::MakeSection(HDC source, int bits, const KSTRect& device, Section& out) {
  const int colours = bits <= 8 ? (1 << bits) : 0;
  // The colour table follows the header in one buffer: 2 entries for 1 bit, 256 for 8 bits and
  // none for 24. Zero filling leaves entries that are not set below black.
  out.header.assign(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD), 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(out.header.data());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = device.Width();
  // A negative height makes the bitmap top-down, so the bits start with the top row. Rows are
  // padded to four bytes: 10 pixels at 24 bits take 32 bytes, not 30.
  info->bmiHeader.biHeight = -device.Height();
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = static_cast<WORD>(bits);
  info->bmiHeader.biCompression = BI_RGB;
  RGBQUAD* table = info->bmiColors;
  KSTPalette* palette = nullptr;
  if (bits == 1) {
    table[0] = {0, 0, 0, 0};
    // A set bit is white and so means covered.
    table[1] = {255, 255, 255, 0};
  } else if (bits == 8) {
    KSTApp* app = KSTGetApp();
    palette = app ? app->GetPalette() : nullptr;
    const RGBQUAD* entries = palette ? palette->GetColours() : nullptr;
    // An 8-bit section means nothing without the publication's palette.
    if (!entries) {
      out.header.clear();
      return false;
    }
    // At most 256 entries fit the table; a shorter palette fills only its beginning.
    std::copy_n(entries, std::min(palette->GetCount(), 256), table);
  }
  out.bitmap = CreateDIBSection(source, info, DIB_RGB_COLORS, &out.bits);
  if (!out.bitmap) {
    KSTReportWindowError(KSTWindowError::CreateBitmap);
    // FreeSection copes with a half-built section, so each failure from here on can use it.
    FreeSection(out);
    return false;
  }
  out.dc = CreateCompatibleDC(source);
  if (!out.dc) {
    KSTReportWindowError(KSTWindowError::CreateCompatibleDC);
    FreeSection(out);
    return false;
  }
  out.previous = SelectObject(out.dc, out.bitmap);
  if (palette) {
    // A short-lived wrapper: it ends with this block, and its destructor selects the section's
    // former palette again.
    KSTDeviceContext temporary(out.dc);
    temporary.SelectPalette(palette->GetHPalette());
    temporary.RealizePalette();
  }
  // The section starts with the current pixels, so a caller may change a few and write the whole
  // rectangle back.
  if (!BitBlt(out.dc, 0, 0, device.Width(), device.Height(), source, device.left, device.top, SRCCOPY))
    KSTReportWindowError(KSTWindowError::BitBlt);
  return true;
}

void KSTDeviceContext::FreeSection(Section& s) {
  if (s.dc) {
    // The bitmap has to leave its context before it can be deleted. The reset at the end makes a
    // second call do nothing.
    if (s.previous) SelectObject(s.dc, s.previous);
    DeleteDC(s.dc);
  }
  if (s.bitmap) DeleteObject(s.bitmap);
  s = Section{};
}

void KSTDeviceContext::ReleaseLock() {
  // Ends the lock without writing anything back. Pointers handed out by LockBits or LockMask are
  // invalid from here on.
  FreeSection(colourSection_);
  FreeSection(maskSection_);
  locked_ = KSTRect(0, 0, -1, -1);
}

void KSTDeviceContext::LockBits(void** colourBits, void** maskBits, BITMAPINFO** header, const KSTRect& rect) {
  // Cleared first, so each early return and each failed section leaves null. Callers have to test
  // the pointers before using them.
  if (colourBits) *colourBits = nullptr;
  if (maskBits) *maskBits = nullptr;
  if (header) *header = nullptr;
  if (surface_) {
    KSTRect r = rect;
    surface_->LockBits(colourBits, maskBits, header, r);
    return;
  }
  // GDI may batch drawing calls; they must reach the bitmap before its pixels are read.
  GdiFlush();
  // There is one lock at a time: locking again drops the earlier one together with its unsaved
  // edits.
  ReleaseLock();
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  KSTRect device = rect;
  device.SubtractOffset(origin_);
  // Kept in device coordinates for UnlockBits, so changing the origin in between does not move the
  // write-back.
  locked_ = device;
  if (target_) {
    int depth = plat::GetDeviceCaps(target_, BITSPIXEL);
    // Depths such as 16 and 32 are delivered as 24, three bytes a pixel, while 8 bits and fewer
    // keep their palette indexes.
    if (depth > 8) depth = 24;
    if (MakeSection(target_, depth, device, colourSection_)) {
      if (colourBits) *colourBits = colourSection_.bits;
      if (header) *header = reinterpret_cast<BITMAPINFO*>(colourSection_.header.data());
    }
  }
  // The mask is locked as one bit a pixel. The header returned describes the colour section, not
  // this one.
  if (mask_ && MakeSection(mask_, 1, device, maskSection_) && maskBits) *maskBits = maskSection_.bits;
}

void KSTDeviceContext::LockMask(void** maskBits, BITMAPINFO** header, const KSTRect& rect) {
  if (maskBits) *maskBits = nullptr;
  if (header) *header = nullptr;
  if (surface_) {
    KSTRect r = rect;
    surface_->LockMask(maskBits, header, r);
    return;
  }
  GdiFlush();
  // Leaves the colour section empty, so the matching UnlockBits writes back the mask alone.
  ReleaseLock();
  if (rect.Width() <= 0 || rect.Height() <= 0 || !mask_) return;
  KSTRect device = rect;
  device.SubtractOffset(origin_);
  locked_ = device;
  if (MakeSection(mask_, 1, device, maskSection_)) {
    if (maskBits) *maskBits = maskSection_.bits;
    // Here the header describes the one-bit mask, unlike the one from LockBits.
    if (header) *header = reinterpret_cast<BITMAPINFO*>(maskSection_.header.data());
  }
}

void KSTDeviceContext::UnlockBits(bool copyBack) {
  if (surface_) {
    surface_->UnlockBits(copyBack);
    return;
  }
  // Only the sections that were locked are written. Without copyBack the edits are simply
  // discarded.
  if (copyBack) {
    const int w = locked_.Width(), h = locked_.Height();
    if (colourSection_ && target_ &&
        !BitBlt(target_, locked_.left, locked_.top, w, h, colourSection_.dc, 0, 0, SRCCOPY))
      KSTReportWindowError(KSTWindowError::BitBlt);
    if (maskSection_ && mask_ && !BitBlt(mask_, locked_.left, locked_.top, w, h, maskSection_.dc, 0, 0, SRCCOPY))
      KSTReportWindowError(KSTWindowError::BitBlt);
  }
  ReleaseLock();
}

// Guards -------------------------------------------------------------------

KSTDeviceContextState::KSTDeviceContextState(KSTDeviceContext& dc)
    : dc_(dc), origin_(dc.GetOrigin()), clip_(dc.GetClipBox()) {}

KSTDeviceContextState::~KSTDeviceContextState() {
  // The origin comes first, because the saved clip is relative to it. The clip must then be
  // cleared before it is set, since SetClipRect would only narrow the present one.
  dc_.SetOrigin(origin_.x, origin_.y);
  dc_.ClearClip();
  if (clip_.right != -1) dc_.SetClipRect(clip_);
}

KSTWindowDC::KSTWindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}

KSTWindowDC::~KSTWindowDC() {
  // A context from GetDC has to be given back with the window it came from.
  if (dc_) ReleaseDC(window_, dc_);
}

// Copies ------------------------------------------------------------------

namespace {

// One copy between two contexts, stretched when the sizes differ.
bool Blit(HDC dest, const RECT& d, HDC src, const RECT& s, DWORD rop) {
  const int sw = s.right - s.left, sh = s.bottom - s.top;
  const int dw = d.right - d.left, dh = d.bottom - d.top;
  if (sw == dw && sh == dh) return BitBlt(dest, d.left, d.top, dw, dh, src, s.left, s.top, rop) != 0;
  return StretchBlt(dest, d.left, d.top, dw, dh, src, s.left, s.top, sw, sh, rop) != 0;
}

}  // namespace

void KSTDeviceContext::CopyTo(KSTDeviceContext& destination, KSTDeviceContext* extraMask, const KSTRect& source,
                              const KSTRect& dest) {
  // Also turns away the unset rectangle 0, 0, -1, -1.
  if (source.left >= source.right || dest.left >= dest.right) return;
  // Either mask alone is enough to need the slower masked copy.
  if (mask_ || (extraMask != nullptr && extraMask->mask_)) {
    MaskedCopy(destination, extraMask, source, dest);
    return;
  }
  if (!target_ || !destination.target_) return;
  // Without a mask each pixel is copied, so the destination's mask has to show the whole area as
  // covered.
  destination.FillMaskWhite(dest);
  const RECT s = Device(source);
  const RECT d = destination.Device(dest);
  // Only picks the error code: Blit makes the same comparison to choose between copying and
  // stretching.
  const bool same = s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
  if (!Blit(destination.target_, d, target_, s, SRCCOPY))
    KSTReportWindowError(same ? KSTWindowError::BitBlt : KSTWindowError::StretchBlt);
}

void KSTDeviceContext::MaskedCopy(KSTDeviceContext& destination, KSTDeviceContext* extraMask, const KSTRect& source,
                                  const KSTRect& dest) {
  if (!target_ || !destination.target_) return;
  const RECT s = Device(source);
  const RECT d = destination.Device(dest);
  const int dw = d.right - d.left, dh = d.bottom - d.top;
  if (dw <= 0 || dh <= 0) return;
  HDC extra = extraMask != nullptr ? extraMask->mask_ : HDC{};
  // The extra mask is read at the same source rectangle, but moved by its own origin.
  const RECT e = extraMask != nullptr ? extraMask->Device(source) : RECT{};

  // The exclusive-or method: tmp = dest ^ src, masked, then dest ^= tmp.
  HDC tmp = CreateCompatibleDC(destination.target_);
  if (!tmp) {
    KSTReportWindowError(KSTWindowError::CreateCompatibleDC);
    return;
  }
  HBITMAP bitmap = CreateCompatibleBitmap(destination.target_, dw, dh);
  if (!bitmap) {
    KSTReportWindowError(KSTWindowError::CreateBitmap);
    DeleteDC(tmp);
    return;
  }
  HGDIOBJ previous = SelectObject(tmp, bitmap);
  const RECT t{0, 0, dw, dh};
  bool ok = BitBlt(tmp, 0, 0, dw, dh, destination.target_, d.left, d.top, SRCCOPY) != 0;
  // For a destination of 0x0F and a source of 0x3C, tmp becomes 0x33. Under a white mask it stays
  // so, and 0x0F ^ 0x33 gives the source, 0x3C; under a black one it becomes 0 and the destination
  // keeps 0x0F. The call stands before "&& ok", so later steps run even after a failure.
  ok = Blit(tmp, t, target_, s, SRCINVERT) && ok;
  if (mask_) ok = Blit(tmp, t, mask_, s, SRCAND) && ok;
  // With two masks, only pixels that are white in both are copied.
  if (extra) ok = Blit(tmp, t, extra, e, SRCAND) && ok;
  ok = BitBlt(destination.target_, d.left, d.top, dw, dh, tmp, 0, 0, SRCINVERT) && ok;
  if (destination.mask_) {
    // SRCPAINT only adds: what the destination's mask already shows as covered stays covered.
    if (mask_) ok = Blit(destination.mask_, d, mask_, s, SRCPAINT) && ok;
    if (extra) ok = Blit(destination.mask_, d, extra, e, SRCPAINT) && ok;
  }
  if (!ok) KSTReportWindowError(KSTWindowError::BitBlt);
  // The bitmap is deselected first so that it can be deleted.
  SelectObject(tmp, previous);
  DeleteObject(bitmap);
  DeleteDC(tmp);
}
