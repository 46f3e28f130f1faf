// Update regions, scrolling a window's pixels and composing a window's
// client area with its children for captures and presents.

#include "platform/window/paint.h"

#include <algorithm>
#include <cstring>

#include "platform/backend.h"
#include "platform/window/input.h"
#include "platform/window/scrollbar_internal.h"
#include "platform/window/window_internal.h"

namespace plat {
namespace detail {
namespace {

// Tracks which client areas need repainting, scrolls a window's pixels, and flattens a window with
// its children onto one surface. Invalidate grows the update region and notes a pending paint,
// validation shrinks it, and UpdateWindow sends WM_PAINT directly for what is left. ScrollWindowEx
// moves pixels first and then the update rectangles lying over them, so the region still matches
// the picture. Composition recurses through the children, adding scroll bars and the inverted
// caret to the output surface.
int BytesPerPixel(const PixelSurface& p) { return std::max(p.BitsPerPixel() / 8, 1); }

// Moves the pixels of `src` (client coordinates) by (dx, dy), writing only
// inside `clip`.
void MovePixels(PixelSurface& p, const RECT& src, int dx, int dy, const RECT& clip) {
  // The destination is clipped first and the source is found by stepping back from it, so src must
  // lie inside the surface. With rows 0 to 100 and dy = -10, the destination -10..90 becomes 0..90
  // and reads rows 10..99.
  RECT dst = RectIntersect(RectOffset(src, dx, dy), clip);
  dst = RectIntersect(dst, RECT{0, 0, p.Width(), p.Height()});
  if (RectEmpty(dst)) return;
  int bpp = BytesPerPixel(p);
  std::size_t bytes = static_cast<std::size_t>(dst.right - dst.left) * static_cast<std::size_t>(bpp);
  auto copyRow = [&](int y) {
    std::uint8_t* to = p.Row(y).data() + static_cast<std::size_t>(dst.left) * bpp;
    const std::uint8_t* from = p.Row(y - dy).data() + static_cast<std::size_t>(dst.left - dx) * bpp;
    std::memmove(to, from, bytes);
  };
  // Source and destination overlap, so the row order matters. Moving down by 10, row 60 must read
  // row 50 before row 50 is overwritten from row 40. Overlap within one row, when dy is 0, is
  // handled by memmove.
  if (dy > 0) {
    for (int y = dst.bottom - 1; y >= dst.top; --y) copyRow(y);
  } else {
    for (int y = dst.top; y < dst.bottom; ++y) copyRow(y);
  }
}

// Surfaces of different depth are left alone, as no pixel conversion is done. A negative x or y is
// allowed: x = -5 clips the destination to column 0 and starts reading at source column 5.
void CopyBlock(const PixelSurface& from, PixelSurface& to, int x, int y) {
  if (from.BitsPerPixel() != to.BitsPerPixel()) return;
  RECT dst = RectIntersect(RECT{x, y, x + from.Width(), y + from.Height()}, RECT{0, 0, to.Width(), to.Height()});
  if (RectEmpty(dst)) return;
  int bpp = BytesPerPixel(to);
  std::size_t bytes = static_cast<std::size_t>(dst.right - dst.left) * static_cast<std::size_t>(bpp);
  for (int row = dst.top; row < dst.bottom; ++row) {
    std::memcpy(to.Row(row).data() + static_cast<std::size_t>(dst.left) * bpp,
                from.Row(row - y).data() + static_cast<std::size_t>(dst.left - x) * bpp, bytes);
  }
}

// Flips raw bytes, whatever they encode, so inverting the same rectangle twice restores the
// pixels.
void InvertRect(PixelSurface& p, const RECT& r0) {
  RECT r = RectIntersect(r0, RECT{0, 0, p.Width(), p.Height()});
  if (RectEmpty(r)) return;
  int bpp = BytesPerPixel(p);
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint8_t* row = p.Row(y).data();
    for (int x = r.left * bpp; x < r.right * bpp; ++x) row[x] = static_cast<std::uint8_t>(~row[x]);
  }
}

// (ox, oy) is where the client origin of w falls in out. A hidden child is skipped with its whole
// subtree, and a child's descendants are drawn after its own pixels and bars.
void ComposeChildren(const Window& w, PixelSurface& out, int ox, int oy) {
  // Children are drawn bottom first so the top of the z-order wins.
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    Window* c = Find(*it);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    Insets in = NonClientInsets(*c);
    // A child's rect is relative to its parent's client area and includes its frame, so the inset
    // is added to reach its client origin: ox 10, left 20 and inset 2 give 32.
    int cx = ox + c->rect.left + in.left;
    int cy = oy + c->rect.top + in.top;
    CopyBlock(c->pixels, out, cx, cy);
    DrawScrollBars(*c, &out, cx, cy);
    ComposeChildren(*c, out, cx, cy);
    RECT caret;
    if (CaretVisibleIn(c->handle, &caret)) InvertRect(out, RectOffset(caret, cx, cy));
  }
}

}  // namespace

// The erase request is sticky: a later call without erase does not withdraw it. A rectangle wholly
// outside the client area changes nothing and schedules no paint.
void Invalidate(Window& w, const RECT* rect, bool erase) {
  RECT client = ClientRectOf(w);
  RECT r = rect ? RectIntersect(*rect, client) : client;
  if (RectEmpty(r)) return;
  w.update.Add(r);
  if (erase) w.eraseNeeded = true;
  NotePaintPending();
}

// The window's own caret is inverted last, so it shows over any child beneath it. Its own scroll
// bars are left to ComposeInner.
void ComposeClient(HWND hwnd, PixelSurface* out) {
  Window* w = Find(hwnd);
  if (!w || !out) return;
  SyncPixels(*w);
  *out = w->pixels;
  ComposeChildren(*w, *out, 0, 0);
  RECT caret;
  if (CaretVisibleIn(hwnd, &caret)) InvertRect(*out, caret);
}

void ComposeInner(HWND hwnd, PixelSurface* out) {
  Window* w = Find(hwnd);
  if (!w || !out) return;
  PixelSurface client;
  ComposeClient(hwnd, &client);
  RECT c = ClientRectOf(*w);
  Insets in = NonClientInsets(*w);
  Insets f = FrameInsets(w->style, w->exStyle);
  // Taking the frame out of the non-client insets leaves the room used by scroll bars. A client
  // width of 300 with a right inset of 20, 4 of it frame, gives 316. If nothing is added, the
  // client image is handed over as it is.
  int width = c.right + in.right - f.right;
  int height = c.bottom + in.bottom - f.bottom;
  if (width == c.right && height == c.bottom) {
    *out = std::move(client);
    return;
  }
  out->Resize(width, height, client.BitsPerPixel());
  CopyBlock(client, *out, 0, 0);
  DrawScrollBars(*w, out, 0, 0);
}

}  // namespace detail

using namespace detail;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  // A null window means every top-level window; rect is dropped because it is in the client
  // coordinates of a single window.
  if (!hwnd) {
    for (HWND t : TopLevelWindows()) InvalidateRect(t, nullptr, erase);
    return TRUE;
  }
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  Invalidate(*w, rect, erase != 0);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (!rect) {
    // Validating everything also cancels a requested internal paint, whereas a partial validation
    // drops only the erase request, and only once no region is left.
    w->update.Clear();
    w->eraseNeeded = false;
    w->internalPaint = false;
  } else {
    w->update.Subtract(*rect);
    if (w->update.Empty()) w->eraseNeeded = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* out, BOOL erase) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  RECT b = w->update.Bounds();
  if (out) *out = b;
  if (erase && w->eraseNeeded && !w->update.Empty()) {
    HDC dc = GetDC(hwnd);
    // Cleared before sending, so a handler that calls back in here does not trigger a second
    // erase. The bounds answered were read before the message and do not reflect what the handler
    // changes.
    w->eraseNeeded = false;
    SendMessageA(hwnd, WM_ERASEBKGND, static_cast<WPARAM>(dc.value), 0);
    ReleaseDC(hwnd, dc);
  }
  return RectEmpty(b) ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // An internal paint request sends WM_PAINT even with an empty region. A hidden window keeps its
  // region and gets no message.
  if ((w->style & WS_VISIBLE) && (!w->update.Empty() || w->internalPaint)) SendMessageA(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  if (!hwnd) hwnd = GetDesktopWindow();
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  (void)region;
  if (flags & RDW_INVALIDATE) Invalidate(*w, rect, (flags & RDW_ERASE) != 0);
  if (flags & RDW_INTERNALPAINT) {
    w->internalPaint = true;
    NotePaintPending();
  }
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
  if (flags & RDW_ALLCHILDREN) {
    std::vector<HWND> kids = w->children;
    // Children get a null rectangle because rect is in the parent's coordinates, and the immediate
    // flags are removed so that they are only marked here.
    for (HWND c : kids) RedrawWindow(c, nullptr, HRGN(), flags & ~(RDW_UPDATENOW | RDW_ERASENOW));
  }
  if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
  return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN, RECT* updateRect,
                   UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return SCROLL_ERROR;
  SyncPixels(*w);
  RECT client = ClientRectOf(*w);
  RECT area = scroll ? RectIntersect(*scroll, client) : client;
  RECT clipR = clip ? RectIntersect(*clip, client) : client;
  if (updateRect) *updateRect = RECT{};
  if (RectEmpty(area)) return SCROLL_NULLREGION;
  if (dx == 0 && dy == 0) return SCROLL_NULLREGION;
  MovePixels(w->pixels, area, dx, dy, clipR);

  // What the move left uncovered: the visible part of the area minus where
  // its pixels went.
  RectRegion uncovered;
  // Scrolling a 100 by 100 client with dy = -10 moves the area to rows -10..90, which leaves the
  // strip 90..100.
  uncovered.Add(RectIntersect(area, clipR));
  uncovered.Subtract(RectOffset(area, dx, dy));

  // The part of the update region inside the area moves with the pixels.
  RectRegion inside = w->update;
  inside.Intersect(area);
  if (!inside.Empty()) {
    // The old position is removed before the shifted rectangles are added; otherwise pixels that
    // are now valid would stay marked.
    w->update.Subtract(area);
    inside.Offset(dx, dy);
    inside.Intersect(clipR);
    for (const RECT& r : inside.Rects()) w->update.Add(r);
  }
  if (flags & SW_INVALIDATE) {
    for (const RECT& r : uncovered.Rects()) Invalidate(*w, &r, (flags & SW_ERASE) != 0);
  }
  if (flags & SW_SCROLLCHILDREN) {
    // SetWindowPos can run window procedures that change the child list, so a copy is walked and
    // each handle is looked up again.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) {
      Window* k = Find(c);
      if (!k) continue;
      if (scroll && RectEmpty(RectIntersect(k->rect, area))) continue;
      // Moving the rect is enough, since each child has its own pixel surface and composition
      // places it by that rect.
      SetWindowPos(c, HWND(), k->rect.left + dx, k->rect.top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
  }
  POINT caret;
  if (GetCaretPos(&caret) && RectContains(area, caret)) SetCaretPos(caret.x + dx, caret.y + dy);
  if (updateRect) *updateRect = uncovered.Bounds();
  GetBackend().OnPixelsChanged(hwnd, area);
  if (uncovered.Empty()) return SCROLL_NULLREGION;
  // A purely vertical or horizontal scroll normally leaves one strip. A diagonal one leaves an L
  // shape, which takes more than one rectangle and counts as complex.
  return uncovered.Rects().size() == 1 ? SCROLL_SIMPLEREGION : SCROLL_COMPLEXREGION;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN);
  // SCROLL_NULLREGION still counts as success, so only SCROLL_ERROR becomes FALSE.
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, HRGN(), nullptr, flags) != SCROLL_ERROR ? TRUE : FALSE;
}

}  // namespace plat
