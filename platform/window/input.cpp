// Input state and delivery: key state, focus, capture, the mouse position,
// the caret, and the injection of the reader's input by the back ends.

#include "platform/window/input.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/backend.h"
#include "platform/system/clock.h"
#include "platform/window/display.h"
#include "platform/window/inject.h"
#include "platform/window/scrollbar_internal.h"
#include "platform/window/window_internal.h"

namespace plat {
namespace detail {
namespace {

// Turns back-end input events into queued messages and keeps the state behind them. The inject
// functions first update the cursor or the async key table, then choose a window and post to it.
// The sync table follows later, in the two functions that handle retrieved messages, so
// GetKeyState reflects what the program has read while GetAsyncKeyState reflects what was
// injected. Focus, capture and caret are window handles in the same state record, and
// ForgetWindowInInput drops them when their window or its ancestor goes. Caret changes are passed
// to the back end as rectangles to repaint.
struct Caret {
  HWND owner;
  int width = 0;
  int height = 0;
  POINT pos;
  int hideCount = 1;
  UINT blinkMs = 530;
};

struct InputState {
  std::array<BYTE, 256> async{};     // bit 0x80 down, bit 0x01 pressed since read
  std::array<BYTE, 256> syncKeys{};  // bit 0x80 down, bit 0x01 toggled
  HWND focus;
  HWND capture;
  POINT cursor;
  // double-click detection
  HWND lastDownWindow;
  UINT lastDownMessage = 0;
  DWORD lastDownTime = 0;
  POINT lastDownPoint;
  // Stops a third quick press from pairing with the second, which already made a double click.
  bool lastDownWasDouble = false;
  Caret caret;
  bool caretExists = false;
  bool caretBlinkOn = true;  // the headless caret never blinks
};

InputState& S() {
  static InputState s;
  return s;
}

// Reads the async table, which InjectMouseButton updates before delivery: a left press therefore
// carries MK_LBUTTON and its release does not.
WPARAM MouseKeyFlags() {
  InputState& s = S();
  WPARAM mk = 0;
  if (s.async[VK_LBUTTON] & 0x80) mk |= MK_LBUTTON;
  if (s.async[VK_RBUTTON] & 0x80) mk |= MK_RBUTTON;
  if (s.async[VK_MBUTTON] & 0x80) mk |= MK_MBUTTON;
  if (s.async[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
  if (s.async[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
  return mk;
}

// A handle that no longer names a window counts as blocked. The top-level window is tested as well
// as the target, so disabling a dialog's owner also stops input to the controls inside it.
bool InputBlocked(HWND target) {
  HWND top = TopLevelOf(target);
  Window* t = Find(top);
  if (!t || (t->style & WS_DISABLED)) return true;
  Window* w = Find(target);
  return !w || (w->style & WS_DISABLED);
}

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = timeGetTime();
  // The stamp comes from the stored position, so callers must set the cursor before posting.
  m.pt = S().cursor;
  PostInput(m);
}

void SetAsync(int vk, bool down) {
  BYTE& b = S().async[static_cast<std::size_t>(vk & 0xFF)];
  // A press sets both the down bit and the pressed bit, but a release clears just the down bit. A
  // quick tap between two polls is thus still seen by GetAsyncKeyState.
  if (down) b = static_cast<BYTE>(b | 0x81);
  else b = static_cast<BYTE>(b & ~0x80);
}

// Client message number for a button event; 0 for none.
UINT ButtonMessage(MouseButton b, bool down) {
  switch (b) {
    case MouseButton::kLeft: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case MouseButton::kRight: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case MouseButton::kMiddle: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
  }
  return 0;
}

int ButtonVk(MouseButton b) {
  switch (b) {
    case MouseButton::kLeft: return VK_LBUTTON;
    case MouseButton::kRight: return VK_RBUTTON;
    case MouseButton::kMiddle: return VK_MBUTTON;
  }
  return VK_LBUTTON;
}

// Picks the receiver in a fixed order: a scroll bar being tracked, then the capture window, then
// the window under the point. Windows can vanish while messages are sent here, so the target is
// looked up again before use.
void DeliverMouse(UINT clientMessage, POINT screen) {
  InputState& s = S();
  HWND tracking = ScrollTrackingWindow();
  if (tracking && Find(tracking)) {
    // During scroll tracking just moves and the left release get through, as non-client messages.
    // Other button events give 0 and are dropped, so they cannot reach another window in the
    // middle of a drag.
    UINT nc = clientMessage == WM_MOUSEMOVE ? WM_NCMOUSEMOVE : clientMessage == WM_LBUTTONUP ? WM_NCLBUTTONUP : 0;
    if (nc) Post(tracking, nc, static_cast<WPARAM>(ScrollTrackingHit()), MAKELPARAM(screen.x, screen.y));
    return;
  }
  // A live capture window skips the hit test and gets client messages even for points outside it,
  // so its client coordinates may be negative.
  HWND target = s.capture;
  bool client = true;
  LRESULT hit = HTCLIENT;
  if (!target || !Find(target)) {
    target = WindowFromPoint(screen);
    if (!target) return;
    hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    // A transparent window (static text) lets the mouse through to its parent.
    while (hit == HTTRANSPARENT && Find(target) && !IsTopLevel(*Find(target))) {
      target = Find(target)->parent;
      hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    }
    // Nothing is delivered if the target died during the hit test or if the climb ended at a
    // top-level window that is transparent too.
    if (!Find(target) || hit == HTTRANSPARENT) return;
    client = hit == HTCLIENT;
  }
  if (InputBlocked(target)) return;
  UINT message = clientMessage;
  bool down = clientMessage == WM_LBUTTONDOWN || clientMessage == WM_RBUTTONDOWN || clientMessage == WM_MBUTTONDOWN;
  if (down) {
    HWND top = TopLevelOf(target);
    // Activation happens before the press is posted, and its handlers may destroy the target,
    // hence the lookup that follows.
    if (GetActiveWindow() != top) SetActiveWindow(top);
    if (!Find(target)) return;
    Window* w = Find(target);
    // Outside the client area a double click needs no class style; inside it the class must have
    // CS_DBLCLKS.
    bool wantsDouble = !client || (w->cls->style & CS_DBLCLKS);
    // The metric is the full width of the rectangle, so half is allowed each way: with 4, a second
    // press 2 pixels off still counts and one 3 pixels off does not.
    int dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
    int dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    DWORD now = timeGetTime();
    // The time difference is unsigned, so it survives the clock wrapping: from 0xFFFFFFF0 to 0x10
    // is 32 milliseconds.
    bool isDouble = wantsDouble && !s.lastDownWasDouble && s.lastDownWindow == target &&
                    s.lastDownMessage == clientMessage && now - s.lastDownTime <= GetDoubleClickTime() &&
                    std::abs(screen.x - s.lastDownPoint.x) <= dx && std::abs(screen.y - s.lastDownPoint.y) <= dy;
    if (isDouble) message = clientMessage + 2;  // the DBLCLK number follows UP
    // Four quick presses therefore give down, double, down, double.
    s.lastDownWasDouble = isDouble;
    s.lastDownWindow = target;
    s.lastDownMessage = clientMessage;
    s.lastDownTime = now;
    s.lastDownPoint = screen;
  }
  if (client) {
    POINT c = screen;
    ScreenToClient(target, &c);
    Post(target, message, MouseKeyFlags(), MAKELPARAM(c.x, c.y));
  } else {
    // Client and non-client mouse messages run in the same order, so a shift converts them:
    // WM_LBUTTONDOWN, 0x201 - 0x200 + 0xA0, gives 0xA1, WM_NCLBUTTONDOWN. These carry the hit code
    // and screen coordinates.
    UINT nc = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    Post(target, nc, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
  }
}

int ScanCode(int vk) {
  // A letter's index plus 0x10 is its scan code, and the zeros fill the gaps between keyboard
  // rows. Q at 0 gives 0x10, A at 14 gives 0x1E and Z at 28 gives 0x2C, so the padding must stay
  // exact.
  static const char kLetters[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
  if (vk >= 'A' && vk <= 'Z') {
    for (int i = 0; i < static_cast<int>(sizeof kLetters); ++i) {
      if (kLetters[i] == vk) return 0x10 + i;
    }
  }
  // The digit row starts at 1 and ends with 0, so '9' gives 0x0A and '0' has its own case after
  // it.
  if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
  if (vk >= VK_F1 && vk <= VK_F1 + 9) return 0x3B + (vk - VK_F1);
  switch (vk) {
    case '0': return 0x0B;
    case VK_ESCAPE: return 0x01;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_RETURN: return 0x1C;
    case VK_CONTROL: return 0x1D;
    case VK_SHIFT: return 0x2A;
    case VK_MENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_CAPITAL: return 0x3A;
    case VK_HOME: return 0x47;
    case VK_UP: return 0x48;
    case VK_PRIOR: return 0x49;
    case VK_LEFT: return 0x4B;
    case VK_RIGHT: return 0x4D;
    case VK_END: return 0x4F;
    case VK_DOWN: return 0x50;
    case VK_NEXT: return 0x51;
    case VK_INSERT: return 0x52;
    case VK_DELETE: return 0x53;
    default: return 0;
  }
}

// These navigation keys share scan codes with the number pad, so the extended bit is what tells
// them apart in lParam.
bool ExtendedKey(int vk) {
  switch (vk) {
    case VK_HOME: case VK_UP: case VK_PRIOR: case VK_LEFT: case VK_RIGHT: case VK_END: case VK_DOWN:
    case VK_NEXT: case VK_INSERT: case VK_DELETE: case VK_DIVIDE: case VK_RCONTROL: case VK_RMENU:
      return true;
    default:
      return false;
  }
}

HWND KeyTarget() {
  InputState& s = S();
  // With no live focus window, keys go to the active window instead.
  HWND t = s.focus && Find(s.focus) ? s.focus : GetActiveWindow();
  if (!t || InputBlocked(t)) return HWND();
  return t;
}

// Reports the caret's present rectangle for repainting. Callers that move or remove the caret must
// call this first, while the old position is still stored.
void CaretChanged() {
  Caret& c = S().caret;
  if (!S().caretExists || !Find(c.owner)) return;
  RECT r{c.pos.x, c.pos.y, c.pos.x + std::max(c.width, 1), c.pos.y + c.height};
  GetBackend().OnPixelsChanged(c.owner, r);
}

}  // namespace

void OnMouseMessageRetrieved(const MSG& msg) {
  InputState& s = S();
  auto setSync = [&](int vk, bool down) {
    BYTE& b = s.syncKeys[static_cast<std::size_t>(vk)];
    // Changes the down bit alone, leaving the toggle bit as it was.
    b = static_cast<BYTE>(down ? (b | 0x80) : (b & ~0x80));
  };
  setSync(VK_LBUTTON, (msg.wParam & MK_LBUTTON) != 0);
  setSync(VK_RBUTTON, (msg.wParam & MK_RBUTTON) != 0);
  setSync(VK_MBUTTON, (msg.wParam & MK_MBUTTON) != 0);
  // No WM_SETCURSOR follows a wheel message, nor any message while the mouse is captured, so the
  // cursor shape holds during a drag.
  if (msg.message == WM_MOUSEWHEEL || s.capture || !Find(msg.hwnd)) return;
  SendMessageA(msg.hwnd, WM_SETCURSOR, static_cast<WPARAM>(msg.hwnd.value), MAKELPARAM(HTCLIENT, msg.message));
}

void OnKeyMessageRetrieved(const MSG& msg) {
  // For these messages wParam is a character, not a key: 'a' is 0x61 and would be taken for the
  // release of VK_NUMPAD1.
  if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR || msg.message == WM_DEADCHAR) return;
  InputState& s = S();
  bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  int vk = static_cast<int>(msg.wParam & 0xFF);
  BYTE& b = s.syncKeys[static_cast<std::size_t>(vk)];
  if (down) {
    // Two full presses of Caps Lock take the byte through 0x81, 0x01, 0x80 and 0x00.
    if (!(b & 0x80)) b ^= 0x01;  // toggles on each press, not on repeats
    b |= 0x80;
  } else {
    b = static_cast<BYTE>(b & ~0x80);
  }
}

void ForgetWindowInInput(HWND h) {
  InputState& s = S();
  if (s.focus && (s.focus == h || IsChild(h, s.focus))) {
    HWND old = s.focus;
    // Cleared before the message is sent, so a handler that asks for the focus does not get the
    // departing window back. Capture below follows the same order.
    s.focus = HWND();
    SendMessageA(old, WM_KILLFOCUS, 0, 0);
  }
  if (s.capture && (s.capture == h || IsChild(h, s.capture))) {
    HWND old = s.capture;
    s.capture = HWND();
    SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  }
  if (s.caretExists && (s.caret.owner == h || IsChild(h, s.caret.owner))) s.caretExists = false;
  if (s.lastDownWindow == h) s.lastDownWindow = HWND();
}

void ResetInput() {
  InputState& s = S();
  // Assigns the defaults without sending focus or capture messages; the caret blink time also
  // returns to 530.
  s = InputState{};
}

// Ignores the blink phase, and writes both outputs only when it returns true.
bool CaretShownAt(HWND* owner, RECT* out) {
  InputState& s = S();
  if (!s.caretExists || s.caret.hideCount > 0 || !Find(s.caret.owner)) return false;
  *owner = s.caret.owner;
  *out = RECT{s.caret.pos.x, s.caret.pos.y, s.caret.pos.x + std::max(s.caret.width, 1), s.caret.pos.y + s.caret.height};
  return true;
}

void SetCaretBlinkPhase(bool on) { S().caretBlinkOn = on; }

bool CaretVisibleIn(HWND hwnd, RECT* out) {
  InputState& s = S();
  HWND owner;
  // The rectangle may already have been filled in when the owner turns out to be another window,
  // so callers should use it only on true.
  if (!s.caretBlinkOn || !CaretShownAt(&owner, out) || owner != hwnd) return false;
  return true;
}

}  // namespace detail

using namespace detail;

SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  BYTE& b = S().async[static_cast<std::size_t>(vk)];
  SHORT r = static_cast<SHORT>(((b & 0x80) ? 0x8000 : 0) | (b & 0x01));
  // Reading uses up the pressed bit: for a held key the first call gives 0x8001 and the next
  // 0x8000.
  b = static_cast<BYTE>(b & ~0x01);
  return r;
}

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  BYTE b = S().syncKeys[static_cast<std::size_t>(vk)];
  // The high byte is filled so that the result is negative while the key is down. Unlike the async
  // call, reading changes nothing.
  return static_cast<SHORT>(((b & 0x80) ? 0xFF80 : 0) | (b & 0x01));
}

// Tries single characters, function keys, numeric codes and then names, returning -1 when none
// fits. The order matters: "5" means the digit key, 0x35, not code 5.
int VirtualKeyFromName(const char* name) {
  if (!name || !*name) return -1;
  std::size_t n = std::strlen(name);
  if (n == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  }
  if ((name[0] == 'F' || name[0] == 'f') && n <= 3 && name[1] >= '1' && name[1] <= '9') {
    int k = std::atoi(name + 1);
    if (k >= 1 && k <= 24) return VK_F1 + k - 1;
  }
  if (name[0] >= '0' && name[0] <= '9') {
    char* end = nullptr;
    // Base 0 accepts 0x for hexadecimal and reads a leading zero as octal: "0x1B" is 27 and "010"
    // is 8. Trailing text, 0 and values above 255 are refused.
    long v = std::strtol(name, &end, 0);
    if (end && !*end && v > 0 && v < 256) return static_cast<int>(v);
    return -1;
  }
  struct Named {
    const char* name;
    int vk;
  };
  static constexpr Named kNames[] = {
      {"ESCAPE", VK_ESCAPE}, {"ESC", VK_ESCAPE}, {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN},
      {"TAB", VK_TAB}, {"SPACE", VK_SPACE}, {"BACK", VK_BACK}, {"BACKSPACE", VK_BACK},
      {"SHIFT", VK_SHIFT}, {"CONTROL", VK_CONTROL}, {"CTRL", VK_CONTROL}, {"MENU", VK_MENU},
      {"ALT", VK_MENU}, {"LEFT", VK_LEFT}, {"RIGHT", VK_RIGHT}, {"UP", VK_UP}, {"DOWN", VK_DOWN},
      {"HOME", VK_HOME}, {"END", VK_END}, {"PRIOR", VK_PRIOR}, {"PAGEUP", VK_PRIOR}, {"NEXT", VK_NEXT},
      {"PAGEDOWN", VK_NEXT}, {"INSERT", VK_INSERT}, {"DELETE", VK_DELETE}, {"CAPITAL", VK_CAPITAL},
      {"CAPSLOCK", VK_CAPITAL}, {"PAUSE", VK_PAUSE}, {"NUMLOCK", VK_NUMLOCK}, {"SCROLL", VK_SCROLL},
      {"MULTIPLY", VK_MULTIPLY}, {"ADD", VK_ADD}, {"SUBTRACT", VK_SUBTRACT}, {"DECIMAL", VK_DECIMAL},
      {"DIVIDE", VK_DIVIDE}, {"SNAPSHOT", VK_SNAPSHOT}, {"HELP", VK_HELP}, {"APPS", VK_APPS},
  };
  for (const Named& k : kNames) {
    if (strcasecmp(k.name, name) == 0) return k.vk;
  }
  if (strncasecmp(name, "NUMPAD", 6) == 0 && n == 7 && name[6] >= '0' && name[6] <= '9') return VK_NUMPAD0 + (name[6] - '0');
  return -1;
}

HWND SetFocus(HWND hwnd) {
  InputState& s = S();
  if (hwnd && !Find(hwnd)) return HWND();
  HWND old = s.focus;
  if (old == hwnd) return old;
  if (hwnd) {
    HWND top = TopLevelOf(hwnd);
    if (GetActiveWindow() != top) {
      SetActiveWindow(top);
      // Activation may have destroyed the window or already given it the focus; in either case
      // there is nothing left to do.
      if (!Find(hwnd)) return old;
      if (s.focus == hwnd) return old;
    }
  }
  // Read again because activation may have moved the focus, and WM_KILLFOCUS must go to the window
  // that holds it now. The return value is still the holder from before the call.
  HWND previous = s.focus;
  s.focus = hwnd;
  if (previous && Find(previous)) SendMessageA(previous, WM_KILLFOCUS, static_cast<WPARAM>(hwnd.value), 0);
  // If the WM_KILLFOCUS handler moved the focus elsewhere, this window is no longer its holder and
  // gets no WM_SETFOCUS.
  if (hwnd && Find(hwnd) && s.focus == hwnd) SendMessageA(hwnd, WM_SETFOCUS, static_cast<WPARAM>(previous.value), 0);
  return old;
}

HWND GetFocus() {
  InputState& s = S();
  if (s.focus && !Find(s.focus)) s.focus = HWND();
  return s.focus;
}

HWND SetCapture(HWND hwnd) {
  InputState& s = S();
  if (hwnd && !Find(hwnd)) return HWND();
  HWND old = s.capture;
  s.capture = hwnd;
  // Capturing the same window again sends nothing; otherwise the old window learns its successor
  // from lParam.
  if (old && old != hwnd && Find(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd.value));
  return old;
}

BOOL ReleaseCapture() {
  InputState& s = S();
  HWND old = s.capture;
  // Cleared before the message, so a WM_CAPTURECHANGED handler that releases again finds no
  // capture and cannot recurse.
  s.capture = HWND();
  if (old && Find(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  InputState& s = S();
  if (s.capture && !Find(s.capture)) s.capture = HWND();
  return s.capture;
}

BOOL GetCursorPos(POINT* out) {
  if (!out) return FALSE;
  *out = S().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  ScreenMode m = GetScreenMode();
  // Limits are inclusive, so on a 1024 wide screen x stops at 1023. No mouse message is posted.
  S().cursor = POINT{std::clamp(x, 0, m.width - 1), std::clamp(y, 0, m.height - 1)};
  return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

// ---- Caret -----------------------------------------------------------------------

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!Find(hwnd)) return FALSE;
  InputState& s = S();
  // The old caret's area is reported before its record is overwritten, so it can be erased.
  if (s.caretExists) CaretChanged();
  // The blink time is a setting that outlives any one caret, so it is carried across the reset.
  UINT blink = s.caret.blinkMs;
  s.caret = Caret{};
  s.caret.blinkMs = blink;
  s.caret.owner = hwnd;
  s.caret.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
  s.caret.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  s.caretExists = true;
  return TRUE;
}

BOOL DestroyCaret() {
  InputState& s = S();
  if (!s.caretExists) return FALSE;
  // Must come before the flag is cleared, since CaretChanged does nothing once no caret exists.
  CaretChanged();
  s.caretExists = false;
  return TRUE;
}

// Hiding is counted: after two HideCaret calls it takes two calls here to show the caret again. A
// new caret starts at 1, so it needs one; extra calls stop at 0.
BOOL ShowCaret(HWND hwnd) {
  InputState& s = S();
  if (!s.caretExists || (hwnd && hwnd != s.caret.owner)) return FALSE;
  if (s.caret.hideCount > 0) {
    --s.caret.hideCount;
    if (s.caret.hideCount == 0) CaretChanged();
  }
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  InputState& s = S();
  if (!s.caretExists || (hwnd && hwnd != s.caret.owner)) return FALSE;
  // Only the step from shown to hidden needs a repaint, so deeper hides just add to the count.
  if (s.caret.hideCount == 0) CaretChanged();
  ++s.caret.hideCount;
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  InputState& s = S();
  if (!s.caretExists) return FALSE;
  // Called on both sides of the move, so the old place is erased and the new one drawn.
  CaretChanged();
  s.caret.pos = POINT{x, y};
  CaretChanged();
  return TRUE;
}

BOOL GetCaretPos(POINT* out) {
  InputState& s = S();
  if (!s.caretExists || !out) return FALSE;
  *out = s.caret.pos;
  return TRUE;
}

UINT GetCaretBlinkTime() { return S().caret.blinkMs; }

BOOL SetCaretBlinkTime(UINT ms) {
  S().caret.blinkMs = ms;
  return TRUE;
}

// ---- Injection ---------------------------------------------------------------------

void InjectMouseMove(POINT screen) {
  S().cursor = screen;
  DeliverMouse(WM_MOUSEMOVE, screen);
}

void InjectMouseButton(POINT screen, MouseButton button, bool down) {
  S().cursor = screen;
  // The key state changes before delivery and stays changed even if the message is dropped for a
  // disabled window.
  SetAsync(ButtonVk(button), down);
  DeliverMouse(ButtonMessage(button, down), screen);
}

void InjectMouseWheel(POINT screen, int delta, HWND target) {
  S().cursor = screen;
  HWND t = target && Find(target) ? target : KeyTarget();
  if (!t || InputBlocked(t)) return;
  // The signed delta fills the high word: 120 becomes 0x0078 and -120 becomes 0xFF88. The position
  // stays in screen coordinates, unlike that of client button messages.
  Post(t, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags()), delta), MAKELPARAM(screen.x, screen.y));
}

void InjectKey(int vk, bool down) {
  InputState& s = S();
  vk &= 0xFF;
  // Must be read before SetAsync, or a first press would look like a repeat.
  bool wasDown = (s.async[static_cast<std::size_t>(vk)] & 0x80) != 0;
  SetAsync(vk, down);
  // The generic and sided codes are kept in step: either Shift key sets VK_SHIFT, and a bare
  // VK_SHIFT counts as the left one. Control and Alt work alike.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) SetAsync(VK_SHIFT, down);
  if (vk == VK_SHIFT) SetAsync(VK_LSHIFT, down);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) SetAsync(VK_CONTROL, down);
  if (vk == VK_CONTROL) SetAsync(VK_LCONTROL, down);
  if (vk == VK_LMENU || vk == VK_RMENU) SetAsync(VK_MENU, down);
  if (vk == VK_MENU) SetAsync(VK_LMENU, down);
  // The key table is already updated by now, so polling sees the key even when no window can take
  // the message.
  HWND t = KeyTarget();
  if (!t) return;
  bool alt = (s.async[VK_MENU] & 0x80) != 0;
  bool ctrl = (s.async[VK_CONTROL] & 0x80) != 0;
  // Alt without Ctrl, F10 and Alt itself make system messages. Alt needs its own test because on
  // release its down bit is already cleared.
  bool sys = (alt && !ctrl) || vk == VK_F1 + 9 || (vk == VK_MENU && !ctrl);
  // Packs a repeat count of 1 and the scan code: a first press of A gives 0x001E0001, with Alt
  // held 0x201E0001, and a plain release 0xC01E0001.
  DWORD data = 1u | (static_cast<DWORD>(ScanCode(vk)) << 16);
  if (ExtendedKey(vk)) data |= 1u << 24;
  if (alt && vk != VK_MENU) data |= 1u << 29;
  if (down) {
    if (wasDown) data |= 1u << 30;
  } else {
    data |= (1u << 30) | (1u << 31);
    if (vk == VK_MENU) data &= ~(1u << 29);
  }
  UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  Post(t, message, static_cast<WPARAM>(vk), static_cast<LPARAM>(data));
}

void InjectChar(unsigned char ch) {
  HWND t = KeyTarget();
  if (!t) return;
  // Posts the character alone, with a repeat count of 1; no key state changes, so the key itself
  // needs InjectKey.
  Post(t, WM_CHAR, ch, 1);
}

}  // namespace plat
