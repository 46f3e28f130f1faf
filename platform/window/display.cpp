// System metrics, the emulated display mode, system parameters and the
// clipboard.

#include "platform/window/display.h"

#include <cstring>
#include <iterator>

#include "platform/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/system/global_memory.h"
#include "platform/window/window_internal.h"

namespace plat {
namespace detail {
namespace {

// Answers the screen, settings, colour and clipboard calls from one shared record holding the
// starting mode, the current mode and the clipboard state. A mode change passes through ApplyMode,
// which updates the record, then the drawing format, then the back end, and last the top-level
// windows. SetStartScreen supplies the mode that a reset or a null mode request goes back to.
// Clipboard text lives in the back end; the record keeps just the open flag and the last block
// handed out. Setting, emptying or getting clipboard data needs a successful OpenClipboard first.
struct DisplayState {
  ScreenMode start;
  ScreenMode current;
  bool clipboardOpen = false;
  HGLOBAL clipboardBlock;  // what GetClipboardData last handed out
};

DisplayState& D() {
  static DisplayState d;
  return d;
}

struct ModeSize {
  int width;
  int height;
};
constexpr ModeSize kModes[] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}};

// The starting size is tested first, so a program can return to it even when it is not in kModes:
// a start of 1366x768 is accepted although the table lacks it.
bool SizeAccepted(int w, int h) {
  if (w == D().start.width && h == D().start.height) return true;
  for (const ModeSize& m : kModes) {
    if (m.width == w && m.height == h) return true;
  }
  return false;
}

bool DepthAccepted(int bpp) { return bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

void ApplyMode(const ScreenMode& m) {
  DisplayState& d = D();
  // Asking for the mode already in force does nothing: the back end is not called and no window
  // gets WM_DISPLAYCHANGE.
  if (m.width == d.current.width && m.height == d.current.height && m.bitsPerPixel == d.current.bitsPerPixel) return;
  // The new mode is stored before anyone is told, so a WM_DISPLAYCHANGE handler that calls
  // GetSystemMetrics reads the new size.
  d.current = m;
  ApplyScreenFormat(m);
  GetBackend().OnDisplayModeChanged(m);
  // The list is taken once, before any message goes out, so handlers that create or destroy
  // windows do not disturb the loop. Find then looks each handle up afresh.
  std::vector<HWND> tops = TopLevelWindows();
  for (HWND t : tops) {
    if (Window* w = Find(t)) SyncPixels(*w);
    // The size is packed with the width in the low word: 800x600 gives 0x02580320.
    SendMessageA(t, WM_DISPLAYCHANGE, static_cast<WPARAM>(m.bitsPerPixel), MAKELPARAM(m.width, m.height));
  }
}

void FreeClipboardBlock() {
  DisplayState& d = D();
  if (d.clipboardBlock) GlobalFree(d.clipboardBlock);
  // Clearing the handle makes a second call harmless; otherwise the same block would be freed
  // twice.
  d.clipboardBlock = HGLOBAL();
}

}  // namespace

// Sets both modes directly, so unlike ApplyMode it notifies neither the back end nor any window.
void SetStartScreen(const ScreenMode& m) {
  DisplayState& d = D();
  d.start = m;
  d.current = m;
  ApplyScreenFormat(m);
}

void ResetDisplay() {
  DisplayState& d = D();
  d.current = d.start;
  SetFontSmoothing(true);
  d.clipboardOpen = false;
  FreeClipboardBlock();
}

// Closes the clipboard and frees the block handed out, but leaves the text held by the back end as
// it is.
void ResetClipboard() {
  D().clipboardOpen = false;
  FreeClipboardBlock();
}

}  // namespace detail

using namespace detail;

ScreenMode GetScreenMode() { return D().current; }
ScreenMode GetStartScreenMode() { return D().start; }

int GetSystemMetrics(int index) {
  const ScreenMode& m = D().current;
  switch (index) {
    case SM_CXSCREEN: return m.width;
    case SM_CYSCREEN: return m.height;
    case SM_CXVSCROLL: return 16;
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER: return 1;
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: return 3;
    case SM_CYDLGFRAME: return 3;
    case SM_CYVTHUMB: return 16;
    case SM_CXHTHUMB: return 16;
    case SM_CXICON: return 32;
    case SM_CYICON: return 32;
    case SM_CXCURSOR: return 32;
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CXFULLSCREEN: return m.width;
    // The screen less one caption of 19: a height of 768 gives 749.
    case SM_CYFULLSCREEN: return m.height - 19;
    case SM_MOUSEPRESENT: return 1;
    case SM_CYVSCROLL: return 16;
    case SM_CXHSCROLL: return 16;
    case SM_SWAPBUTTON: return 0;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE: return 18;
    case SM_CYSIZE: return 18;
    case SM_CXFRAME: return 4;
    case SM_CYFRAME: return 4;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK: return 4;
    case SM_CYDOUBLECLK: return 4;
    case SM_CXICONSPACING: return 75;
    case SM_CYICONSPACING: return 75;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_CXEDGE: return 2;
    case SM_CYEDGE: return 2;
    case SM_CXSMICON: return 16;
    case SM_CYSMICON: return 16;
    case SM_CYSMCAPTION: return 15;
    // Adds a frame of 4 on both sides, so a maximized window on a 1024 wide screen measures 1032.
    case SM_CXMAXIMIZED: return m.width + 8;
    case SM_CYMAXIMIZED: return m.height + 8;
    case SM_CXDRAG: return 4;
    case SM_CYDRAG: return 4;
    case SM_MOUSEWHEELPRESENT: return 1;
    default: return 0;
  }
}

LONG ChangeDisplaySettingsA(const DEVMODEA* mode, DWORD flags) {
  DisplayState& d = D();
  if (!mode) {
    if (!(flags & CDS_TEST)) ApplyMode(d.start);
    return DISP_CHANGE_SUCCESSFUL;
  }
  // Starting from the current mode keeps each field whose dmFields bit is unset: at 1024x768x32, a
  // request with only DM_BITSPERPEL set to 16 gives 1024x768x16.
  ScreenMode want = d.current;
  if (mode->dmFields & DM_PELSWIDTH) want.width = static_cast<int>(mode->dmPelsWidth);
  if (mode->dmFields & DM_PELSHEIGHT) want.height = static_cast<int>(mode->dmPelsHeight);
  if (mode->dmFields & DM_BITSPERPEL) want.bitsPerPixel = static_cast<int>(mode->dmBitsPerPel);
  // The check comes before CDS_TEST is looked at, so a test call gets the same answer as a real
  // change.
  if (!SizeAccepted(want.width, want.height) || !DepthAccepted(want.bitsPerPixel)) return DISP_CHANGE_BADMODE;
  if (!(flags & CDS_TEST)) ApplyMode(want);
  return DISP_CHANGE_SUCCESSFUL;
}

// A caller can count up from 0 until FALSE: indexes 0 to 5 give the table sizes and 6 ends the
// list. The output is left untouched on failure.
BOOL EnumDisplaySettingsA(const char*, DWORD modeIndex, DEVMODEA* out) {
  if (!out) return FALSE;
  DisplayState& d = D();
  ScreenMode m;
  if (modeIndex == ENUM_CURRENT_SETTINGS) {
    m = d.current;
  } else if (modeIndex == ENUM_REGISTRY_SETTINGS) {
    m = d.start;
  } else if (modeIndex < std::size(kModes)) {
    m = ScreenMode{kModes[modeIndex].width, kModes[modeIndex].height, d.current.bitsPerPixel};
  } else {
    return FALSE;
  }
  *out = DEVMODEA{};
  out->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  out->dmBitsPerPel = static_cast<DWORD>(m.bitsPerPixel);
  out->dmPelsWidth = static_cast<DWORD>(m.width);
  out->dmPelsHeight = static_cast<DWORD>(m.height);
  out->dmDisplayFrequency = 60;
  return TRUE;
}

// The type behind pvParam depends on the action: DWORD, BOOL, UINT or RECT. The one setting action
// reads uiParam instead and ignores the pointer.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* pvParam, UINT) {
  DisplayState& d = D();
  switch (action) {
    case SPI_GETKEYBOARDSPEED:
      if (!pvParam) return FALSE;
      *static_cast<DWORD*>(pvParam) = 31;
      return TRUE;
    case SPI_GETKEYBOARDDELAY:
      if (!pvParam) return FALSE;
      *static_cast<DWORD*>(pvParam) = 1;
      return TRUE;
    case SPI_GETFONTSMOOTHING:
      if (!pvParam) return FALSE;
      *static_cast<BOOL*>(pvParam) = GetFontSmoothing() ? TRUE : FALSE;
      return TRUE;
    case SPI_SETFONTSMOOTHING:
      SetFontSmoothing(uiParam != 0);
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
      if (!pvParam) return FALSE;
      *static_cast<UINT*>(pvParam) = 3;
      return TRUE;
    case SPI_GETWORKAREA:
      if (!pvParam) return FALSE;
      *static_cast<RECT*>(pvParam) = RECT{0, 0, d.current.width, d.current.height};
      return TRUE;
    default:
      return FALSE;
  }
}

COLORREF GetSysColor(int index) {
  static constexpr COLORREF kColours[] = {
      RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
  };
  // An index outside the table gives 0, which is also black, so the result alone does not reveal a
  // bad index.
  if (index < 0 || index >= static_cast<int>(std::size(kColours))) return 0;
  return kColours[index];
}

HBRUSH GetSysColorBrush(int index) {
  static HBRUSH brushes[25];
  // The limit of 25 matches the number of entries in GetSysColor's table; the two must change
  // together.
  if (index < 0 || index >= 25) return HBRUSH();
  HBRUSH& b = brushes[index];
  // A cached handle can be non-null yet stale after a caller deletes the brush, so its object type
  // is checked too.
  if (!b || GetObjectType(b) != OBJ_BRUSH) b = CreateSolidBrush(GetSysColor(index));
  return b;
}

BOOL OpenClipboard(HWND) {
  DisplayState& d = D();
  // Opening does not nest: a second call before CloseClipboard fails, whichever window asks.
  if (d.clipboardOpen) return FALSE;
  d.clipboardOpen = true;
  return TRUE;
}

BOOL CloseClipboard() {
  DisplayState& d = D();
  if (!d.clipboardOpen) return FALSE;
  // The block from GetClipboardData is not freed here; it lasts until a later call replaces it or
  // a reset.
  d.clipboardOpen = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!D().clipboardOpen) return FALSE;
  // nullopt stands for no text at all, which differs from the empty string that SetClipboardData
  // can store.
  GetBackend().SetClipboardText(std::nullopt);
  return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL block) {
  // On these refusals the block is not freed, so it still belongs to the caller.
  if (!D().clipboardOpen || format != CF_TEXT || !block) return HGLOBAL();
  std::size_t size = GlobalSize(block);
  const char* p = static_cast<const char*>(GlobalLock(block));
  std::string text;
  if (p) {
    // The length stops at the first zero or at the block's end: four bytes holding "abcd" give 4,
    // while "ab", a zero and another byte give 2.
    std::size_t n = 0;
    while (n < size && p[n]) ++n;  // the block need not hold a terminator
    text.assign(p, n);
    GlobalUnlock(block);
  }
  GetBackend().SetClipboardText(text);
  GlobalFree(block);  // the clipboard owns the block now; it keeps the text
  // The handle returned only signals success; its block has just been freed, so the caller must
  // not lock it.
  return block;
}

HGLOBAL GetClipboardData(UINT format) {
  if (!D().clipboardOpen || format != CF_TEXT) return HGLOBAL();
  std::optional<std::string> text = GetBackend().GetClipboardText();
  if (!text) return HGLOBAL();
  // Reached only once there is text, so a call that finds none leaves the earlier block valid. A
  // call that gets here ends the life of pointers into that block.
  FreeClipboardBlock();
  // One extra byte holds the terminator: "abc" asks for 4.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text->size() + 1);
  if (!h) return HGLOBAL();
  char* p = static_cast<char*>(GlobalLock(h));
  if (p) {
    std::memcpy(p, text->data(), text->size());
    p[text->size()] = 0;
    GlobalUnlock(h);
  }
  D().clipboardBlock = h;
  return h;
}

// Works without opening the clipboard, so a program can poll it.
BOOL IsClipboardFormatAvailable(UINT format) {
  return format == CF_TEXT && GetBackend().GetClipboardText().has_value() ? TRUE : FALSE;
}

}  // namespace plat
