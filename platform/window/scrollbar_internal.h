#pragma once
// The layer's window scroll bars: geometry, mouse tracking and drawing.

#include "platform/gdi/pixel_surface.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace plat::detail {

// The bar's rectangle in client coordinates (outside the client area).
RECT ScrollBarRect(const Window& w, int bar);
// Parts of a bar, along its length: arrow, track, thumb.
struct ScrollParts {
  int length = 0;  // the bar's length
  int arrow = 0;   // each arrow's length
  int thumbStart = 0;
  int thumbLength = 0;
};
ScrollParts ScrollGeometry(const Window& w, int bar);
bool ScrollBarUsable(const Window& w, int bar);

bool IsScrollTracking(HWND hwnd);
HWND ScrollTrackingWindow();
LRESULT ScrollTrackingHit();
void ForgetScrollTracking(HWND hwnd);
// Non-client mouse message on a bar (from the default window procedure).
void TrackScrollBarMouse(HWND hwnd, UINT message, WPARAM hit, POINT screen);

// Draws the window's visible bars into `out`, where the window's client
// area's top-left is at (clientX, clientY).
void DrawScrollBars(const Window& w, PixelSurface* out, int clientX, int clientY);
void DrawBevel(HDC dc, const RECT& r, bool sunken);
void DrawArrow(HDC dc, const RECT& r, int dir, COLORREF colour);

bool CaretVisibleIn(HWND hwnd, RECT* out);
// The caret's window and rectangle while it is shown (whatever the blink).
bool CaretShownAt(HWND* owner, RECT* out);
// A desktop back end blinks the caret by turning it off and on.
void SetCaretBlinkPhase(bool on);

}  // namespace plat::detail
