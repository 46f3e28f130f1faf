#pragma once
// The drawing context every painter receives. It wraps a target device
// context and optionally a 1-bit mask context: every primitive that paints
// the target paints the same shape white on the mask, so the mask ends up
// white exactly where the target was painted. Coordinates are the caller's;
// the context subtracts its origin before it calls the graphics layer.
// Failures go to the application's silent window-error report.

#include <cstdint>
#include <vector>

#include "display/kst_rect.h"
#include "platform/gdi/gdi.h"

class KSTDrawingSurface;

// Codes for KSTApp::ReportWindowError.
enum class KSTWindowError : int {
  RegisterClass = 1,
  CreateWindow = 2,
  CreatePen = 3,
  CreateBrush = 4,
  CreateRegion = 5,
  NullPalette = 6,
  RestoreDC = 7,
  CreateTimer = 8,
  CreateBitmap = 9,
  CreateCompatibleDC = 10,
  BitBlt = 11,
  StretchBlt = 12,
  SelectObject = 14,
  StretchDIBits = 15,
  CreateFont = 16,
};

void KSTReportWindowError(KSTWindowError code);

class KSTDeviceContext {
 public:
  explicit KSTDeviceContext(plat::HDC target, KSTDrawingSurface* surface = nullptr);
  ~KSTDeviceContext();
  KSTDeviceContext(const KSTDeviceContext&) = delete;
  KSTDeviceContext& operator=(const KSTDeviceContext&) = delete;

  plat::HDC GetTarget() const { return target_; }
  plat::HDC GetMaskDC() const { return mask_; }
  KSTDrawingSurface* GetSurface() const { return surface_; }
  void SetMaskDC(plat::HDC mask);
  void SetOrigin(int x, int y) { origin_ = KSTPoint(x, y); }
  KSTPoint GetOrigin() const { return origin_; }
  int GetDeviceCaps(int index);

  // Pens and brushes: one created pen and one created brush at a time.
  void SelectSolidPen(plat::COLORREF colour);
  void SelectSolidPenRGB(int red, int green, int blue);
  void SelectPen(int width, plat::COLORREF colour, int style);
  void SelectSolidBrush(plat::COLORREF colour);
  void SelectSolidBrushRGB(int red, int green, int blue);
  void SelectNullBrush();
  void DeletePen();
  void DeleteBrush();
  void SelectMaskPen(bool white, int width, int style);
  void SelectMaskBrush(bool white);

  // Shapes, on the target and on the mask.
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void DrawLine(int x1, int y1, int x2, int y2);
  void DrawRectangle(const KSTRect& rect);
  void DrawRoundRect(const KSTRect& rect, int cornerWidth, int cornerHeight);
  void DrawEllipse(const KSTRect& rect);
  void DrawPolyline(const plat::POINT* points, int count);
  void DrawPolyBezier(const plat::POINT* points, int count);
  void DrawPolygon(const plat::POINT* points, int count);
  void FloodFill(int x, int y, plat::COLORREF boundary);
  void PatBlt(int x, int y, int width, int height, std::uint32_t rop);

  // Text: the caller's colours on the target, white on the mask.
  void SetTextColour(plat::COLORREF colour);
  void SetBkMode(int mode);
  void CreateFont(const plat::LOGFONTA& font);
  void SelectFont(plat::HFONT font);
  void DeleteFont();
  plat::HFONT GetFont() const { return font_; }
  bool GetTextMetrics(plat::TEXTMETRICA& metrics);
  plat::SIZE GetTextExtent(const char* text, int count);
  plat::SIZE GetTextExtentEx(const char* text, int count, int maxWidth, int* fit, int* extents);
  void TextOut(int x, int y, const char* text, int count);
  void SetTextJustification(int extra, int breakCount);

  // Clip and palette.
  KSTRect GetClipBox();
  void SetClipRect(const KSTRect& rect);
  void ClearClip();
  void SelectPalette(plat::HPALETTE palette);
  void RestorePalette();
  void RealizePalette();

  // Mask editing; nothing without a mask.
  void FillMaskBlack(const KSTRect& rect);
  void FillMaskWhite(const KSTRect& rect);
  void SetMaskPixelWhite(int x, int y);
  void SetMaskPixelBlack(int x, int y);
  void CopyMaskTo(KSTDeviceContext& destination, const KSTRect& source, const KSTRect& dest, std::uint32_t rop);

  // Copies this context's source rectangle onto the destination's,
  // stretched when the sizes differ. With a mask here or an extra mask it
  // copies only where the masks are white; the destination's mask becomes
  // white where pixels landed.
  void CopyTo(KSTDeviceContext& destination, KSTDeviceContext* extraMask, const KSTRect& source, const KSTRect& dest);
  void MaskedCopy(KSTDeviceContext& destination, KSTDeviceContext* extraMask, const KSTRect& source,
                  const KSTRect& dest);

  // Top-down pixel access to a rectangle (caller coordinates). Null bits
  // for an empty rectangle.
  void LockBits(void** colourBits, void** maskBits, plat::BITMAPINFO** header, const KSTRect& rect);
  void LockMask(void** maskBits, plat::BITMAPINFO** header, const KSTRect& rect);
  void UnlockBits(bool copyBack);

 private:
  struct Section {
    plat::HBITMAP bitmap;
    plat::HDC dc;
    plat::HGDIOBJ previous;
    void* bits = nullptr;
    std::vector<std::uint8_t> header;  // BITMAPINFO with its colour table
    explicit operator bool() const { return static_cast<bool>(bitmap); }
  };

  int X(int x) const { return x - origin_.x; }
  int Y(int y) const { return y - origin_.y; }
  plat::RECT Device(const KSTRect& rect) const;
  std::vector<plat::POINT> Translate(const plat::POINT* points, int count) const;
  void InstallPens(plat::HPEN target, plat::HPEN mask);
  void InstallBrushes(plat::HBRUSH target, plat::HBRUSH mask);
  bool MakeSection(plat::HDC source, int bits, const KSTRect& device, Section& out);
  void FreeSection(Section& s);
  void ReleaseLock();

  plat::HDC target_;
  plat::HDC mask_;
  plat::HGDIOBJ previousPen_, previousBrush_, previousMaskPen_, previousMaskBrush_;
  plat::HPALETTE previousPalette_;
  plat::HPEN pen_, maskPen_;
  plat::HBRUSH brush_, maskBrush_;
  plat::HRGN clip_;
  plat::HPALETTE palette_;
  plat::HFONT font_;
  bool ownsFont_ = false;
  KSTPoint origin_;
  KSTDrawingSurface* surface_ = nullptr;
  Section colourSection_, maskSection_;
  KSTRect locked_{0, 0, -1, -1};
};

// Saves a context's origin and clip box and puts them back when it goes.
class KSTDeviceContextState {
 public:
  explicit KSTDeviceContextState(KSTDeviceContext& dc);
  ~KSTDeviceContextState();
  KSTDeviceContextState(const KSTDeviceContextState&) = delete;
  KSTDeviceContextState& operator=(const KSTDeviceContextState&) = delete;

 private:
  KSTDeviceContext& dc_;
  KSTPoint origin_;
  KSTRect clip_;
};

// A window's device context, released when the guard goes.
class KSTWindowDC {
 public:
  explicit KSTWindowDC(plat::HWND window);
  ~KSTWindowDC();
  KSTWindowDC(const KSTWindowDC&) = delete;
  KSTWindowDC& operator=(const KSTWindowDC&) = delete;
  plat::HDC Get() const { return dc_; }

 private:
  plat::HWND window_;
  plat::HDC dc_;
};
