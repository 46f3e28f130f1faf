#pragma once
// The window layer's own tables, shared by its files and the back ends.
// Not part of the engine's contract.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/pixel_surface.h"
#include "platform/window/display.h"
#include "platform/window/region.h"
#include "platform/window/window.h"

namespace plat::detail {

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance;
  HICON icon;
  HCURSOR cursor;
  HBRUSH background;
  std::vector<BYTE> extra;
  int wndExtra = 0;
  std::string menuName;
  bool system = false;  // the layer's own classes (dialog, controls)
};

struct ScrollBar {
  int min = 0;
  int max = 0;
  int page = 0;
  int pos = 0;
  int trackPos = 0;
  bool disabled = false;
};

// Which kind of layer-made window this is (dialog manager, controls).
enum class Role { kNone, kDialog, kMessageBox, kControl };

struct Window {
  HWND handle;
  std::uint64_t serial = 0;  // creation order
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent;  // the parent of a child window
  HWND owner;   // the owner of a top-level window
  std::string title;
  RECT rect;  // window rectangle: parent's client coordinates for a child, the screen for others
  HMENU menu;  // the control id of a child
  HINSTANCE instance;
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;
  std::vector<HWND> children;  // z-order, topmost first
  bool destroying = false;
  bool minimized = false;
  bool maximized = false;
  bool everShown = false;

  RectRegion update;  // client coordinates
  bool eraseNeeded = false;
  bool internalPaint = false;

  PixelSurface pixels;  // the client area
  ScrollBar hscroll;
  ScrollBar vscroll;

  Role role = Role::kNone;
  void* roleData = nullptr;  // owned by the dialog manager
  LONG_PTR dlgResult = 0;    // DWL_MSGRESULT
  LONG_PTR dlgProc = 0;      // DWL_DLGPROC
  LONG_PTR dlgUser = 0;      // DWL_USER
};

// The window behind a handle, or null (stale, null or foreign handles).
Window* Find(HWND hwnd);
// Top-level windows in z-order, topmost first.
const std::vector<HWND>& TopLevelWindows();
// The siblings list (children of the parent, or the top-level list).
std::vector<HWND>& Siblings(const Window& w);
bool IsTopLevel(const Window& w);
HWND TopLevelOf(HWND hwnd);

// Frame sizes outside the client area, by style and visible scroll bars.
struct Insets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
Insets FrameInsets(DWORD style, DWORD exStyle);  // border and caption only
Insets NonClientInsets(const Window& w);         // with the scroll bars
RECT ClientRectOf(const Window& w);              // {0, 0, cx, cy}
// Screen position of the client area's top-left.
POINT ClientOriginOnScreen(const Window& w);
// The window rectangle on the screen.
RECT WindowRectOnScreen(const Window& w);
// Resizes the client pixels to the client size at the screen's depth, keeping
// what fits.
void SyncPixels(Window& w);
// Recomputes the client size after a frame or scroll-bar change; sends
// WM_SIZE when it changed.
void ClientChanged(HWND hwnd);

// Adds to the update region (client coordinates; null means the client).
void Invalidate(Window& w, const RECT* rect, bool erase);
// Wakes a blocked GetMessage on another thread (posts do it themselves).
void WakeQueue();

// Queue pieces used by other files.
void PostInput(const MSG& msg);  // mouse and key messages from the back ends
void DropMessagesFor(HWND hwnd);
void KillTimersOf(HWND hwnd);
void ResetQueue();
void ResetInput();
void ResetCursors();
void ResetDialogs();
void ResetDisplay();
void ResetClipboard();
void ForgetWindowInInput(HWND hwnd);  // focus, capture, caret, active
// Called when a mouse message is taken from the queue (sends WM_SETCURSOR).
void OnMouseMessageRetrieved(const MSG& msg);
void OnKeyMessageRetrieved(const MSG& msg);

// Pixel composition: the client area with its visible child windows on top
// and the caret, into `out` (the client size). For captures and presents.
void ComposeClient(HWND hwnd, PixelSurface* out);
// The client area and the window's own scroll bars: what a desktop window
// shows inside the frame its window manager draws. The client area starts at (0, 0):
// the bars are to its right and below.
void ComposeInner(HWND hwnd, PixelSurface* out);

void NotePaintPending();
// The thread that owns the windows: posts from any other one wake the back end.
void SetEngineThread();
void ReleaseWindowDCs(HWND hwnd);
void ResetDCs();
// The screen's palette for 8-bit pixels (0x00RRGGBB), from platform/gdi.
std::span<const std::uint32_t> ScreenPalette();
bool CursorShown();
// The screen the back end starts with (also the mode restored later).
void SetStartScreen(const ScreenMode& m);
// Tells platform/gdi the screen's format.
void ApplyScreenFormat(const ScreenMode& m);
bool MessageWaiting(HWND filter);
void ResetWindows();
std::shared_ptr<WindowClass> FindClass(const char* name);
// Registers one of the layer's own classes once (dialog, controls).
bool RegisterSystemClass(const WNDCLASSA& wc);
void EnsureSystemClasses();  // dialog.cpp
LRESULT DefaultHitTest(HWND hwnd, POINT screen);
void MaybeBecomeMainView(Window& w);
// WM_ERASEBKGND of the default procedure: fills with the class brush.
LRESULT EraseWithClassBrush(HWND hwnd, HDC dc);
// The WM_CTLCOLOR* answer of the default procedure.
LRESULT DefaultControlColour(UINT message, HDC dc);

// Whether a window of the layer's own dialog manager (no transcript line).
inline bool IsLayerWindow(const Window& w) { return w.role != Role::kNone || (w.cls && w.cls->system); }

}  // namespace plat::detail
