// Window scroll bars: their state, geometry and the mouse tracking that turns
// clicks and drags into WM_HSCROLL / WM_VSCROLL.

#include <algorithm>

#include "platform/backend.h"
#include "platform/system/clock.h"
#include "platform/window/display.h"
#include "platform/window/paint.h"
#include "platform/window/scrollbar_internal.h"

namespace plat {
namespace detail {
namespace {

// There is one tracking state for all windows, and a null hwnd means that nothing is tracked.
struct Tracking {
  HWND hwnd;
  int bar = SB_VERT;
  bool thumb = false;
  int grab = 0;  // offset of the grab point inside the thumb
  int trackPos = 0;
};

Tracking& Track() {
  static Tracking t;
  return t;
}

ScrollBar* BarOf(Window& w, int bar) {
  if (bar == SB_HORZ) return &w.hscroll;
  if (bar == SB_VERT) return &w.vscroll;
  return nullptr;
}

DWORD StyleBit(int bar) { return bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL; }

// The highest position that still shows a full page: range 0 to 99 with page 10 gives 90. Pages 0
// and 1 both give max.
int MaxPos(const ScrollBar& b) { return b.max - std::max(static_cast<int>(b.page) - 1, 0); }

// A page that covers the whole range leaves nothing to scroll: with 0 to 99, page 100 fails and
// page 99 passes.
bool CanScroll(const ScrollBar& b) { return b.min != b.max && (b.page == 0 || b.page <= b.max - b.min); }

void Redraw(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  RECT c = ClientRectOf(*w);
  Insets in = NonClientInsets(*w);
  Insets f = FrameInsets(w->style, w->exStyle);
  // Extends the client area by the non-client insets less the frame, so that the bars at the right
  // and bottom are repainted too.
  RECT all{0, 0, c.right + in.right - f.right, c.bottom + in.bottom - f.bottom};
  GetBackend().OnPixelsChanged(hwnd, all);
}

// ClientChanged is called only when the style bit really flips, since showing or hiding a bar
// alters the client area.
void SetShown(HWND hwnd, int bar, bool shown) {
  Window* w = Find(hwnd);
  if (!w) return;
  DWORD bit = StyleBit(bar);
  bool now = (w->style & bit) != 0;
  if (now == shown) return;
  if (shown) w->style |= bit;
  else w->style &= ~bit;
  ClientChanged(hwnd);
}

// The message carries just the low 16 bits of the position: 70000 arrives as 4464. A handler with
// a larger range has to read the full value through GetScrollInfo.
void Send(HWND hwnd, int bar, WORD code, int pos) {
  SendMessageA(hwnd, bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, pos & 0xFFFF), 0);
}

// Position along the bar of a screen point.
int AlongBar(const Window& w, int bar, POINT screen) {
  POINT c = screen;
  POINT o = ClientOriginOnScreen(w);
  c.x -= o.x;
  c.y -= o.y;
  return bar == SB_HORZ ? c.x : c.y;
}

// The inverse of ScrollGeometry, rounded to the nearest position. With length 200, arrows and
// thumb of 16, range 0 to 99 and page 10, a thumb at 92 gives rel 76 of 152, hence 45.
int PosFromThumb(const Window& w, int bar, int thumbStart) {
  const ScrollBar& b = bar == SB_HORZ ? w.hscroll : w.vscroll;
  ScrollParts p = ScrollGeometry(w, bar);
  int track = p.length - 2 * p.arrow - p.thumbLength;
  int range = MaxPos(b) - b.min;
  if (track <= 0 || range <= 0) return b.min;
  // Dragging past either end holds at the first or last position.
  int rel = std::clamp(thumbStart - p.arrow, 0, track);
  return b.min + static_cast<int>((static_cast<long long>(rel) * range + track / 2) / track);
}

// As on the original, a held arrow or page area repeats from a loop of its
// own that keeps dispatching everything else (timers included) until the
// button comes up.
void RepeatWhileHeld(HWND hwnd, int bar, WORD code) {
  constexpr DWORD kFirstDelay = 400;
  constexpr DWORD kRepeat = 50;
  DWORD next = timeGetTime() + kFirstDelay;
  // The button release is dispatched from inside this loop and reaches TrackScrollBarMouse, which
  // clears the tracking state and so ends the loop. It also ends if the window is destroyed.
  while (Track().hwnd == hwnd && IsWindow(hwnd)) {
    MSG m;
    if (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
      // This inner loop has taken the quit meant for the outer one, so it stops tracking and posts
      // the quit again with the same code.
      if (m.message == WM_QUIT) {
        Track() = Tracking{};
        Send(hwnd, bar, SB_ENDSCROLL, 0);
        PostQuitMessage(static_cast<int>(m.wParam));
        return;
      }
      TranslateMessage(&m);
      DispatchMessageA(&m);
      continue;
    }
    DWORD now = timeGetTime();
    // The caller has sent the first step already, so steps come at about 0, 400, 450 and 500 ms
    // while the button is held.
    if (static_cast<std::int32_t>(next - now) <= 0) {
      Send(hwnd, bar, code, 0);
      next = now + kRepeat;
      continue;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, next - now, QS_ALLINPUT);
  }
}

}  // namespace

// Each bar stops at the client area's edge, so neither covers the corner between them.
RECT ScrollBarRect(const Window& w, int bar) {
  RECT c = ClientRectOf(w);
  if (bar == SB_VERT) return RECT{c.right, 0, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
  return RECT{0, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
}

ScrollParts ScrollGeometry(const Window& w, int bar) {
  const ScrollBar& b = bar == SB_HORZ ? w.hscroll : w.vscroll;
  RECT r = ScrollBarRect(w, bar);
  ScrollParts p;
  p.length = bar == SB_HORZ ? r.right - r.left : r.bottom - r.top;
  int arrow = bar == SB_HORZ ? GetSystemMetrics(SM_CXHSCROLL) : GetSystemMetrics(SM_CYVSCROLL);
  // On a short bar the arrows share the length: a length of 20 with 16 pixel arrows gives 10 each
  // and no track.
  p.arrow = std::min(arrow, p.length / 2);
  int track = p.length - 2 * p.arrow;
  int thumbMin = bar == SB_HORZ ? GetSystemMetrics(SM_CXHTHUMB) : GetSystemMetrics(SM_CYVTHUMB);
  int range = b.max - b.min + 1;
  // A length of 0 means that there is no thumb.
  if (track < thumbMin || !CanScroll(b) || b.disabled) {
    p.thumbLength = 0;
    p.thumbStart = p.arrow;
    return p;
  }
  // The thumb is to the track as the page is to the range, 168 * 10 / 100 = 16, but at least half
  // of thumbMin. Without a page it has the fixed size.
  p.thumbLength = b.page ? std::max(static_cast<int>(static_cast<long long>(track) * b.page / range), thumbMin / 2) : thumbMin;
  p.thumbLength = std::min(p.thumbLength, track);
  int span = MaxPos(b) - b.min;
  int room = track - p.thumbLength;
  // With room 152, position 45 of 0 to 90 puts the thumb at 16 + 76 = 92. The product is taken in
  // 64 bits because large ranges would overflow an int.
  p.thumbStart = p.arrow + (span > 0 ? static_cast<int>(static_cast<long long>(room) * (b.pos - b.min) / span) : 0);
  return p;
}

bool ScrollBarUsable(const Window& w, int bar) {
  const ScrollBar& b = bar == SB_HORZ ? w.hscroll : w.vscroll;
  return (w.style & StyleBit(bar)) && CanScroll(b) && !b.disabled;
}

// The first test keeps a null handle from counting as tracked while the state is idle.
bool IsScrollTracking(HWND hwnd) { return Track().hwnd && Track().hwnd == hwnd; }
HWND ScrollTrackingWindow() { return Track().hwnd; }
// Gives HTVSCROLL when nothing is tracked, so check ScrollTrackingWindow first.
LRESULT ScrollTrackingHit() { return Track().bar == SB_HORZ ? HTHSCROLL : HTVSCROLL; }

// Sends no SB_ENDSCROLL. Clearing the state also stops a running RepeatWhileHeld.
void ForgetScrollTracking(HWND hwnd) {
  if (Track().hwnd == hwnd) Track() = Tracking{};
}

// A press on the thumb only starts a drag and returns; a press elsewhere stays in RepeatWhileHeld
// until release. Moves and the release are handled by later calls, and only for the tracked
// window.
void TrackScrollBarMouse(HWND hwnd, UINT message, WPARAM hit, POINT screen) {
  Window* w = Find(hwnd);
  if (!w) return;
  Tracking& t = Track();
  if (message == WM_NCLBUTTONDOWN || message == WM_NCLBUTTONDBLCLK) {
    int bar = hit == static_cast<WPARAM>(HTHSCROLL) ? SB_HORZ : SB_VERT;
    if (!ScrollBarUsable(*w, bar)) return;
    ScrollParts p = ScrollGeometry(*w, bar);
    int at = AlongBar(*w, bar, screen) - (bar == SB_HORZ ? ScrollBarRect(*w, bar).left : ScrollBarRect(*w, bar).top);
    // Set before anything is sent, because RepeatWhileHeld runs only while the state names this
    // window.
    t = Tracking{};
    t.hwnd = hwnd;
    t.bar = bar;
    WORD code;
    // The ends are tested before the thumb, so what remains is page up, page down or the thumb
    // itself. The up and down codes have the same values as left and right, so they serve both
    // bars.
    if (at < p.arrow) {
      code = SB_LINEUP;
    } else if (at >= p.length - p.arrow) {
      code = SB_LINEDOWN;
    } else if (at < p.thumbStart) {
      code = SB_PAGEUP;
    } else if (at >= p.thumbStart + p.thumbLength) {
      code = SB_PAGEDOWN;
    } else {
      t.thumb = true;
      // Remembers where the thumb was caught, so it does not jump to the pointer on the first
      // move.
      t.grab = at - p.thumbStart;
      t.trackPos = (bar == SB_HORZ ? w->hscroll : w->vscroll).pos;
      return;
    }
    Send(hwnd, bar, code, 0);
    RepeatWhileHeld(hwnd, bar, code);
    return;
  }
  if (t.hwnd != hwnd) return;
  ScrollBar& b = t.bar == SB_HORZ ? w->hscroll : w->vscroll;
  if (message == WM_NCMOUSEMOVE && t.thumb) {
    int at = AlongBar(*w, t.bar, screen) - (t.bar == SB_HORZ ? ScrollBarRect(*w, t.bar).left : ScrollBarRect(*w, t.bar).top);
    int pos = PosFromThumb(*w, t.bar, at - t.grab);
    // Moves that stay on one position send nothing. Only trackPos changes here; the bar's pos is
    // left for the window to set.
    if (pos != t.trackPos) {
      t.trackPos = pos;
      b.trackPos = pos;
      Send(hwnd, t.bar, SB_THUMBTRACK, pos);
    }
    return;
  }
  if (message == WM_NCLBUTTONUP) {
    // The state is copied and cleared before sending, so handlers see tracking as over. The window
    // is looked up again because the first message may destroy it.
    Tracking done = t;
    t = Tracking{};
    if (done.thumb) Send(hwnd, done.bar, SB_THUMBPOSITION, done.trackPos);
    if (Find(hwnd)) Send(hwnd, done.bar, SB_ENDSCROLL, 0);
  }
}

}  // namespace detail

using namespace detail;

// Range, page and position are applied in that order, since each limits the next. The result is
// the position after clamping, or 0 on failure.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  Window* w = Find(hwnd);
  if (!w || !info) return 0;
  ScrollBar* b = BarOf(*w, bar);
  if (!b) return 0;
  if (info->fMask & SIF_RANGE) {
    b->min = info->nMin;
    b->max = std::max(info->nMax, info->nMin);
  }
  if (info->fMask & SIF_PAGE) {
    // A page is capped at the whole range, 100 for 0 to 99. The sum is 64-bit as the full int
    // range would overflow.
    long long span = static_cast<long long>(b->max) - b->min + 1;
    b->page = static_cast<int>(std::min<long long>(info->nPage, span));
  }
  if (info->fMask & SIF_POS) b->pos = info->nPos;
  // Runs whatever the mask, so a new page can move the position: 95 becomes 90 once page 10 is set
  // on 0 to 99. The inner max keeps the upper limit from falling below min, which clamp requires.
  b->pos = std::clamp(b->pos, b->min, std::max(MaxPos(*b), b->min));
  // A change of position alone neither shows nor hides the bar.
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    if (CanScroll(*b)) {
      b->disabled = false;
      SetShown(hwnd, bar, true);
    } else if (info->fMask & SIF_DISABLENOSCROLL) {
      b->disabled = true;
      SetShown(hwnd, bar, true);
    } else {
      SetShown(hwnd, bar, false);
    }
  }
  // SetShown calls ClientChanged, so the window is looked up afresh instead of trusting the old
  // pointer.
  w = Find(hwnd);
  if (!w) return 0;
  if (redraw) Redraw(hwnd);
  return BarOf(*w, bar)->pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  Window* w = Find(hwnd);
  if (!w || !info) return FALSE;
  ScrollBar* b = BarOf(*w, bar);
  if (!b) return FALSE;
  // A hidden bar whose range is still 0 to 0 counts as absent, while a hidden one with a range can
  // be read.
  if (!(w->style & StyleBit(bar)) && b->min == 0 && b->max == 0) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = b->min;
    info->nMax = b->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = b->page;
  if (info->fMask & SIF_POS) info->nPos = b->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = IsScrollTracking(hwnd) ? b->trackPos : b->pos;
  return TRUE;
}

// The page is kept, and the position may be clamped into the new range.
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = min;
  si.nMax = max;
  if (!Find(hwnd) || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

// On failure both results are set to 0; either pointer may be null.
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  if (!GetScrollInfo(hwnd, bar, &si)) {
    if (min) *min = 0;
    if (max) *max = 0;
    return FALSE;
  }
  if (min) *min = si.nMin;
  if (max) *max = si.nMax;
  return TRUE;
}

// Returns the position before the change, so the clamped new one has to be read back.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  ScrollBar* b = BarOf(*w, bar);
  if (!b) return 0;
  int old = b->pos;
  SCROLLINFO si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

// A result of 0 can be a real position or a failure.
int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si;
  si.fMask = SIF_POS;
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

// Leaves range and page alone; a later SetScrollInfo that sets either decides the visibility
// again.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!Find(hwnd)) return FALSE;
  if (bar == SB_HORZ || bar == SB_BOTH) SetShown(hwnd, SB_HORZ, show != 0);
  if (bar == SB_VERT || bar == SB_BOTH) SetShown(hwnd, SB_VERT, show != 0);
  Redraw(hwnd);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // The bar is disabled as a whole or not at all: any value but ESB_DISABLE_BOTH clears the flag.
  bool disable = arrows == ESB_DISABLE_BOTH;
  if (bar == SB_HORZ || bar == SB_BOTH) w->hscroll.disabled = disable;
  if (bar == SB_VERT || bar == SB_BOTH) w->vscroll.disabled = disable;
  Redraw(hwnd);
  return TRUE;
}

}  // namespace plat
