// Device contexts on window pixels. Drawing comes from platform/gdi.

#include "platform/backend.h"
#include "platform/window/paint.h"
#include "platform/window/scrollbar_internal.h"
#include "platform/window/window_internal.h"

namespace plat {
namespace detail {

LRESULT EraseWithClassBrush(HWND, HDC) { return 0; }
LRESULT DefaultControlColour(UINT, HDC) { return 0; }
void DrawScrollBars(const Window&, PixelSurface*) {}

}  // namespace detail

using namespace detail;

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = Find(hwnd);
  if (!w || !ps) return HDC();
  *ps = PAINTSTRUCT{};
  ps->rcPaint = w->update.Bounds();
  bool erase = w->eraseNeeded;
  w->update.Clear();
  w->eraseNeeded = false;
  w->internalPaint = false;
  HDC dc = GetDC(hwnd);
  ps->hdc = dc;
  ps->fErase = erase ? TRUE : FALSE;
  if (erase) ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, static_cast<WPARAM>(dc.value), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!Find(hwnd) || !ps) return FALSE;
  ReleaseDC(hwnd, ps->hdc);
  GetBackend().OnPixelsChanged(hwnd, ps->rcPaint);
  return TRUE;
}

HDC GetDC(HWND) { return HDC(); }
HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }
int ReleaseDC(HWND, HDC) { return 1; }
HWND WindowFromDC(HDC) { return HWND(); }
BOOL InvalidateRgn(HWND hwnd, HRGN, BOOL erase) { return InvalidateRect(hwnd, nullptr, erase); }
BOOL ValidateRgn(HWND hwnd, HRGN) { return ValidateRect(hwnd, nullptr); }

}  // namespace plat

namespace plat::detail {
void ApplyScreenFormat(const ScreenMode&) {}
}  // namespace plat::detail

namespace plat::detail {
std::span<const std::uint32_t> ScreenPalette() { return {}; }
}  // namespace plat::detail
