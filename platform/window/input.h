#pragma once
// Keyboard and mouse state, focus, capture, cursors and the caret.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/window/window.h"

namespace plat {

// ---- Virtual keys ----------------------------------------------------------
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_CANCEL = 0x03;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_CLEAR = 0x0C;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_SELECT = 0x29;
inline constexpr int VK_PRINT = 0x2A;
inline constexpr int VK_EXECUTE = 0x2B;
inline constexpr int VK_SNAPSHOT = 0x2C;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_HELP = 0x2F;
inline constexpr int VK_LWIN = 0x5B;
inline constexpr int VK_RWIN = 0x5C;
inline constexpr int VK_APPS = 0x5D;
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_NUMPAD9 = 0x69;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SEPARATOR = 0x6C;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F12 = 0x7B;
inline constexpr int VK_F24 = 0x87;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4;
inline constexpr int VK_RMENU = 0xA5;
inline constexpr int VK_OEM_1 = 0xBA;       // ;:
inline constexpr int VK_OEM_PLUS = 0xBB;    // =+
inline constexpr int VK_OEM_COMMA = 0xBC;   // ,<
inline constexpr int VK_OEM_MINUS = 0xBD;   // -_
inline constexpr int VK_OEM_PERIOD = 0xBE;  // .>
inline constexpr int VK_OEM_2 = 0xBF;       // /?
inline constexpr int VK_OEM_3 = 0xC0;       // `~
inline constexpr int VK_OEM_4 = 0xDB;       // [{
inline constexpr int VK_OEM_5 = 0xDC;       // \|
inline constexpr int VK_OEM_6 = 0xDD;       // ]}
inline constexpr int VK_OEM_7 = 0xDE;       // '"

// The key's state now: bit 15 while down, bit 0 when pressed since the last
// call. The engine reads Shift, Ctrl and Alt this way when it builds input.
SHORT GetAsyncKeyState(int vk);
// The state as of the last message taken from the queue: bit 15 down, bit 0
// toggled (Caps Lock, Num Lock).
SHORT GetKeyState(int vk);
// The virtual key of a key name used by the headless script and tests
// ("ESCAPE", "RETURN", "F1", "A", "0x41"); -1 when unknown.
int VirtualKeyFromName(const char* name);

// ---- Focus and capture -------------------------------------------------------
// Sends WM_KILLFOCUS to the old window and WM_SETFOCUS to the new one, and
// activates the new window's top-level window. Answers the old focus.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// While set, every mouse message goes to this window, in its client
// coordinates, wherever the mouse is. The window losing the capture gets
// WM_CAPTURECHANGED with the new owner in lParam.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL GetCursorPos(POINT* out);  // screen coordinates
BOOL SetCursorPos(int x, int y);
UINT GetDoubleClickTime();  // 500 ms

// ---- Cursors -------------------------------------------------------------------
inline constexpr WORD IDC_ARROW = 32512;
inline constexpr WORD IDC_IBEAM = 32513;
inline constexpr WORD IDC_WAIT = 32514;
inline constexpr WORD IDC_CROSS = 32515;
inline constexpr WORD IDC_UPARROW = 32516;
inline constexpr WORD IDC_SIZE = 32640;
inline constexpr WORD IDC_ICON = 32641;
inline constexpr WORD IDC_SIZENWSE = 32642;
inline constexpr WORD IDC_SIZENESW = 32643;
inline constexpr WORD IDC_SIZEWE = 32644;
inline constexpr WORD IDC_SIZENS = 32645;
inline constexpr WORD IDC_SIZEALL = 32646;
inline constexpr WORD IDC_NO = 32648;
inline constexpr WORD IDC_HAND = 32649;
inline constexpr WORD IDC_APPSTARTING = 32650;
inline constexpr WORD IDC_HELP = 32651;

inline constexpr WORD IDI_APPLICATION = 32512;
inline constexpr WORD IDI_HAND = 32513;
inline constexpr WORD IDI_QUESTION = 32514;
inline constexpr WORD IDI_EXCLAMATION = 32515;
inline constexpr WORD IDI_ASTERISK = 32516;

// A system cursor by id (null instance) answers the one shared handle of that
// cursor; an id that names no system cursor answers null. With an instance,
// the program has no cursor resources, so the answer is null.
HCURSOR LoadCursorA(HINSTANCE instance, WORD id);
// A host path to a .cur or .ani file; null when the file does not parse.
HCURSOR LoadCursorFromFileA(const char* path);
// Makes the cursor shown; answers the previous one. Null hides it.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Shared system cursors are not destroyed (answers TRUE and does nothing).
BOOL DestroyCursor(HCURSOR cursor);
int ShowCursor(BOOL show);  // the display counter; shown while >= 0

// The parsed image of a cursor: 32-bit pixels (B, G, R, A, top-down) and the
// hot spot; an animated cursor has several frames with their display times.
struct CursorImage {
  int width = 0;
  int height = 0;
  POINT hotspot;
  std::vector<std::uint32_t> argb;  // 0xAARRGGBB
};
struct CursorData {
  std::vector<CursorImage> frames;  // in display order
  std::vector<DWORD> frameMs;       // one per frame
  WORD systemId = 0;                // for system cursors
};
// Bounds-checked readers of the file formats (never read past the span).
bool ParseCursorFile(std::span<const std::uint8_t> bytes, CursorData* out);     // .cur/.ico
bool ParseAnimatedCursor(std::span<const std::uint8_t> bytes, CursorData* out);  // .ani
// The image behind a handle (null for a stale one), for back ends.
const CursorData* GetCursorData(HCURSOR cursor);

HICON LoadIconA(HINSTANCE instance, WORD id);
BOOL DestroyIcon(HICON icon);

// ---- Caret ---------------------------------------------------------------------
// One caret, owned by one window; drawn by the layer as an inverted bar over
// the window's pixels while shown (the hide count is 0).
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* out);
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT ms);

}  // namespace plat
