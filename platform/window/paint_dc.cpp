// Device contexts on window pixels, the update region as a clip, erasing,
// and the scroll bars drawn by the layer. Drawing comes from platform/gdi.

#include <algorithm>
#include <map>
#include <vector>

#include "platform/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/window/display.h"
#include "platform/window/input.h"
#include "platform/window/paint.h"
#include "platform/window/scrollbar_internal.h"
#include "platform/window/window_internal.h"

namespace plat {
namespace detail {
namespace {

// Hands out device contexts that draw into a window's client pixels, runs the paint cycle on them,
// and draws the scroll bars with their bevels and arrows. The shared table ties each context to
// its window, so it can be released, traced back or removed along with the window. BeginPaint
// takes the update region, empties it and makes it the context's clip; EndPaint deletes that
// context and reports the painted bounds to the back end. ReleaseDC reports the whole client area
// instead. Scroll bars are drawn onto the surface the caller passes in.
struct DcTable {
  std::map<std::uint32_t, HWND> windowDcs;  // contexts handed out by GetDC/BeginPaint
  std::vector<std::uint32_t> screenDcs;
};

DcTable& DT() {
  static DcTable t;
  return t;
}

// Starts from an empty region and joins the rectangles one by one, so an empty update region gives
// an empty result. The caller owns the returned region and must delete it.
HRGN RegionOf(const RectRegion& r) {
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  for (const RECT& piece : r.Rects()) {
    HRGN one = CreateRectRgnIndirect(&piece);
    CombineRgn(out, out, one, RGN_OR);
    DeleteObject(one);
  }
  return out;
}

void Fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// The end coordinate is exclusive, as in FillRect: a line from 0 to 5 covers pixels 0 to 4.
void HLine(HDC dc, int x0, int x1, int y, COLORREF c) { Fill(dc, RECT{x0, y, x1, y + 1}, c); }
void VLine(HDC dc, int x, int y0, int y1, COLORREF c) { Fill(dc, RECT{x, y0, x + 1, y1}, c); }

}  // namespace

// A raised (or, pressed, sunken) box in the classic two-line bevel.
void DrawBevel(HDC dc, const RECT& r, bool sunken) {
  COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
  Fill(dc, r, face);
  // A box under two pixels either way has no room for the edge lines and stays plain face colour.
  if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
  if (sunken) {
    HLine(dc, r.left, r.right, r.top, shadow);
    VLine(dc, r.left, r.top, r.bottom, shadow);
    HLine(dc, r.left, r.right, r.bottom - 1, shadow);
    VLine(dc, r.right - 1, r.top, r.bottom, shadow);
    return;
  }
  // The top and left lines stop short so that the dark edges own the shared corners. In a box
  // 0..16 wide, the light line covers x 1 to 13, the shadow column is 14 and the dark column 15.
  HLine(dc, r.left, r.right - 1, r.top, face);
  VLine(dc, r.left, r.top, r.bottom - 1, face);
  HLine(dc, r.left + 1, r.right - 2, r.top + 1, light);
  VLine(dc, r.left + 1, r.top + 1, r.bottom - 2, light);
  HLine(dc, r.left, r.right, r.bottom - 1, dark);
  VLine(dc, r.right - 1, r.top, r.bottom, dark);
  HLine(dc, r.left + 1, r.right - 1, r.bottom - 2, shadow);
  VLine(dc, r.right - 2, r.top + 1, r.bottom - 1, shadow);
}

// A small solid triangle pointing in `dir` (0 up, 1 down, 2 left, 3 right).
void DrawArrow(HDC dc, const RECT& r, int dir, COLORREF colour) {
  int cx = (r.left + r.right) / 2;
  int cy = (r.top + r.bottom) / 2;
  // A quarter of the shorter side, but at least 2. A 16 by 16 box gives 4 lines, 1, 3, 5 and 7
  // pixels long, with i = 0 at the tip.
  int size = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
  for (int i = 0; i < size; ++i) {
    switch (dir) {
      case 0: HLine(dc, cx - i, cx + i + 1, cy - size / 2 + i, colour); break;
      case 1: HLine(dc, cx - i, cx + i + 1, cy + size / 2 - i, colour); break;
      case 2: VLine(dc, cx - size / 2 + i, cy - i, cy + i + 1, colour); break;
      default: VLine(dc, cx + size / 2 - i, cy - i, cy + i + 1, colour); break;
    }
  }
}

// These contexts point at the window's own pixel surface, so they must be gone before the window
// is. Taking the iterator from erase keeps the walk valid while entries are removed.
void ReleaseWindowDCs(HWND h) {
  DcTable& t = DT();
  for (auto it = t.windowDcs.begin(); it != t.windowDcs.end();) {
    if (it->second == h) {
      DeleteDC(HDC(it->first));
      it = t.windowDcs.erase(it);
    } else {
      ++it;
    }
  }
}

void ResetDCs() {
  DcTable& t = DT();
  for (auto& [dc, h] : t.windowDcs) DeleteDC(HDC(dc));
  for (std::uint32_t dc : t.screenDcs) DeleteDC(HDC(dc));
  t.windowDcs.clear();
  t.screenDcs.clear();
}

// Answers 1 when the background was filled. With no class brush it answers 0, which BeginPaint
// turns into fErase = TRUE.
LRESULT EraseWithClassBrush(HWND hwnd, HDC dc) {
  Window* w = Find(hwnd);
  if (!w || !dc) return 0;
  HBRUSH brush = w->cls->background;
  if (!brush) return 0;
  // A class may hold a system colour index plus one in place of a brush handle: COLOR_WINDOW is 5,
  // so it arrives as 6. Checking the object type first keeps a real brush with a low handle value
  // from being taken for an index.
  if (GetObjectType(brush) != OBJ_BRUSH && brush.value <= 25) {
    brush = GetSysColorBrush(static_cast<int>(brush.value) - 1);  // (HBRUSH)(COLOR_x + 1)
  }
  RECT r = ClientRectOf(*w);
  FillRect(dc, &r, brush);
  return 1;
}

LRESULT DefaultControlColour(UINT message, HDC dc) {
  // Edit fields and list boxes get window colours, and other controls get button colours. The
  // brush is a shared system one, so the receiver does not delete it.
  bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  if (dc) {
    SetTextColor(dc, GetSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
  }
  return static_cast<LRESULT>(GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE).value);
}

void DrawScrollBars(const Window& w, PixelSurface* out, int clientX, int clientY) {
  if (!(w.style & (WS_HSCROLL | WS_VSCROLL)) || w.minimized) return;
  HDC dc = CreateSurfaceDC(out);
  if (!dc) return;
  // With the origin moved to the client corner, the bar rectangles can be used in the window's
  // client coordinates, wherever the window lies in the output.
  SetViewportOrgEx(dc, clientX, clientY, nullptr);
  RECT client = ClientRectOf(w);
  COLORREF track = RGB(224, 224, 224);
  for (int bar : {SB_VERT, SB_HORZ}) {
    if (!(w.style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) continue;
    RECT r = ScrollBarRect(w, bar);
    ScrollParts p = ScrollGeometry(w, bar);
    bool usable = ScrollBarUsable(w, bar);
    COLORREF arrow = GetSysColor(usable ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    Fill(dc, r, track);
    RECT a1 = r;
    RECT a2 = r;
    RECT thumb = r;
    // thumbStart counts from the start of the bar, not from the end of the first arrow. With r.top
    // 0, thumbStart 40 and thumbLength 20, the thumb spans 40..60.
    if (bar == SB_VERT) {
      a1.bottom = r.top + p.arrow;
      a2.top = r.bottom - p.arrow;
      thumb.top = r.top + p.thumbStart;
      thumb.bottom = thumb.top + p.thumbLength;
    } else {
      a1.right = r.left + p.arrow;
      a2.left = r.right - p.arrow;
      thumb.left = r.left + p.thumbStart;
      thumb.right = thumb.left + p.thumbLength;
    }
    DrawBevel(dc, a1, false);
    DrawBevel(dc, a2, false);
    DrawArrow(dc, a1, bar == SB_VERT ? 0 : 2, arrow);
    DrawArrow(dc, a2, bar == SB_VERT ? 1 : 3, arrow);
    // A bar that cannot scroll keeps its track and greyed arrows but gets no thumb.
    if (usable && p.thumbLength > 0) DrawBevel(dc, thumb, false);
  }
  // The square where the two bars meet belongs to neither, so it is filled separately.
  if ((w.style & WS_VSCROLL) && (w.style & WS_HSCROLL)) {
    Fill(dc, RECT{client.right, client.bottom, client.right + GetSystemMetrics(SM_CXVSCROLL),
                  client.bottom + GetSystemMetrics(SM_CYHSCROLL)},
         GetSysColor(COLOR_BTNFACE));
  }
  DeleteDC(dc);
}

void ApplyScreenFormat(const ScreenMode& m) { SetScreenFormat(m.width, m.height, m.bitsPerPixel); }

std::span<const std::uint32_t> ScreenPalette() {
  static std::uint32_t colours[256];
  static std::uint32_t serial = 0xFFFFFFFFu;
  // The table is rebuilt only when the system palette's serial changes. The returned span views
  // static storage, so a later call can change its contents.
  if (serial != GetSystemPaletteSerial()) {
    serial = GetSystemPaletteSerial();
    PALETTEENTRY entries[256] = {};
    HDC dc = CreateCompatibleDC(HDC());
    UINT n = GetSystemPaletteEntries(dc, 0, 256, entries);
    DeleteDC(dc);
    for (UINT i = 0; i < 256; ++i) {
      // Packed as 0x00RRGGBB: red 255, green 128, blue 0 becomes 0x00FF8000. Entries the system
      // did not supply become black.
      colours[i] = i < n ? (static_cast<std::uint32_t>(entries[i].peRed) << 16) |
                               (static_cast<std::uint32_t>(entries[i].peGreen) << 8) | entries[i].peBlue
                         : 0;
    }
  }
  return colours;
}

}  // namespace detail

using namespace detail;

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = Find(hwnd);
  if (!w || !ps) return HDC();
  *ps = PAINTSTRUCT{};
  RectRegion update = w->update;
  ps->rcPaint = update.Bounds();
  bool erase = w->eraseNeeded;
  // The state is cleared before any message goes out, so an invalidation made while erasing or
  // painting starts a new region and is not lost.
  w->update.Clear();
  w->eraseNeeded = false;
  w->internalPaint = false;
  // EndPaint undoes this with ShowCaret, so each successful BeginPaint needs its EndPaint or the
  // caret stays hidden.
  HideCaret(hwnd);
  HDC dc = GetDC(hwnd);
  ps->hdc = dc;
  if (dc) {
    HRGN clip = RegionOf(update);
    SetSurfaceDCBaseClipRgn(dc, clip);
    DeleteObject(clip);
  }
  ps->fErase = erase ? TRUE : FALSE;
  // fErase ends up TRUE only when the handler answered 0, telling the painter that the background
  // is still to be erased.
  if (erase) ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, static_cast<WPARAM>(dc.value), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  if (ps->hdc) {
    // The context is freed before the window is checked, so it does not leak if the window was
    // destroyed during painting. If ReleaseWindowDCs already removed it, the lookup fails and it
    // is not deleted twice.
    auto it = DT().windowDcs.find(ps->hdc.value);
    if (it != DT().windowDcs.end()) {
      DeleteDC(ps->hdc);
      DT().windowDcs.erase(it);
    }
  }
  if (!Find(hwnd)) return FALSE;
  ShowCaret(hwnd);
  GetBackend().OnPixelsChanged(hwnd, ps->rcPaint);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  // Screen contexts are listed apart because they have no window to report changes for.
  if (!hwnd) {
    HDC dc = CreateScreenDC();
    if (dc) DT().screenDcs.push_back(dc.value);
    return dc;
  }
  Window* w = Find(hwnd);
  if (!w) return HDC();
  SyncPixels(*w);
  HDC dc = CreateSurfaceDC(&w->pixels);
  if (dc) DT().windowDcs[dc.value] = hwnd;
  return dc;
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int ReleaseDC(HWND hwnd, HDC dc) {
  DcTable& t = DT();
  auto it = t.windowDcs.find(dc.value);
  if (it != t.windowDcs.end()) {
    // The owner comes from the table and not from hwnd, and is copied before the entry is erased.
    // What was drawn is not tracked, so the whole client area is reported.
    HWND owner = it->second;
    t.windowDcs.erase(it);
    DeleteDC(dc);
    if (Window* w = Find(owner)) GetBackend().OnPixelsChanged(owner, ClientRectOf(*w));
    return 1;
  }
  auto s = std::find(t.screenDcs.begin(), t.screenDcs.end(), dc.value);
  if (s != t.screenDcs.end()) {
    t.screenDcs.erase(s);
    DeleteDC(dc);
    return 1;
  }
  (void)hwnd;
  // The context is not in either list, for instance because it was already released.
  return 0;
}

HWND WindowFromDC(HDC dc) {
  auto it = DT().windowDcs.find(dc.value);
  return it == DT().windowDcs.end() ? HWND() : it->second;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  if (!region) return InvalidateRect(hwnd, nullptr, erase);
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // Each rectangle is added separately, so gaps between them are not marked as their bounding box
  // would be.
  for (const RECT& r : GetRegionRects(region)) Invalidate(*w, &r, erase != 0);
  return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
  // A null region takes the full validation path, which also drops the erase and internal paint
  // requests.
  if (!region) return ValidateRect(hwnd, nullptr);
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  for (const RECT& r : GetRegionRects(region)) w->update.Subtract(r);
  return TRUE;
}

}  // namespace plat
