// The dialog manager: dialogs from templates, their controls, the modal
// loop, keyboard navigation and the layer's message box.

#include "platform/window/dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <strings.h>

#include "platform/backend.h"
#include "platform/headless/transcript.h"
#include "platform/system/messagebox.h"
#include "platform/window/dialog_internal.h"
#include "platform/window/display.h"
#include "platform/window/input.h"
#include "platform/window/paint.h"

namespace plat {
namespace detail {
namespace {

// The class name Windows itself uses for dialog windows, so code that looks for dialogs by class
// finds these too.
constexpr const char* kDialogClass = "#32770";
constexpr int kBaseX = 6;   // dialog base units of 8-point "MS Sans Serif"
constexpr int kBaseY = 13;
// MessageBoxProc refuses this id as an answer, so a command carrying the text label's id can't end
// the box.
constexpr int kMessageBoxTextId = 0xFFFF;

// Records are keyed by window handle value and owned here. They sit behind unique_ptr, so a
// ControlData or DialogData pointer stays valid while other entries come and go, and dies when its
// own window gets WM_NCDESTROY.
struct DialogState {
  std::map<std::uint32_t, std::unique_ptr<DialogData>> dialogs;
  std::map<std::uint32_t, std::unique_ptr<ControlData>> controls;
  // Templates belong to the program rather than to open windows, so ResetDialogs leaves them in
  // place.
  std::map<WORD, DialogTemplate> templates;
  // Innermost dialog last. RunModal adds and removes entries; GetOpenModalDialog drops stale ones
  // from the end.
  std::vector<HWND> modalStack;
  std::vector<HWND> modeless;  // in creation order
  bool classesRegistered = false;
};

// Built on first use, so a template may be registered from another file's static initialiser
// whatever the start-up order.
DialogState& DS() {
  static DialogState s;
  return s;
}

// Four horizontal units make one base width and eight vertical units one base height; the added
// half of the divisor rounds to nearest. A 50 by 14 unit button gives (300 + 2) / 4 = 75 and (182
// + 4) / 8 = 23 pixels.
int DluX(int x) { return (x * kBaseX + 2) / 4; }
int DluY(int y) { return (y * kBaseY + 4) / 8; }

// The parent handles this synchronously and may destroy the control, or the whole dialog, before
// the call returns. Callers therefore notify last and don't touch the control's record afterwards.
void Notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), static_cast<LPARAM>(control.value));
}

bool IsPushButton(HWND h) {
  ControlData* c = FindControl(h);
  return c && c->kind == ControlKind::kButton;
}

void Repaint(HWND h) { InvalidateRect(h, nullptr, TRUE); }

// ---- Controls ------------------------------------------------------------------

LRESULT PaintMessage(HWND h) {
  // BeginPaint and EndPaint run as a pair even when there is no record to draw, because in Win32
  // that pair is what settles the pending paint request.
  ControlData* c = FindControl(h);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT client;
  GetClientRect(h, &client);
  if (c && dc) PaintControl(h, dc, *c, client);
  EndPaint(h, &ps);
  return 0;
}

// Shared first stop for the four control procedures. When handled comes back true the caller must
// return at once: after WM_NCDESTROY the record behind c has been freed.
LRESULT CommonControlMessage(HWND h, UINT m, WPARAM w, LPARAM l, ControlData& c, bool* handled) {
  *handled = true;
  switch (m) {
    case WM_SETFONT:
      c.font = HFONT(static_cast<std::uint32_t>(w));
      // The lParam of WM_SETFONT says whether to redraw now.
      if (l) Repaint(h);
      return 0;
    case WM_GETFONT: return static_cast<LRESULT>(c.font.value);
    case WM_PAINT: return PaintMessage(h);
    case WM_ERASEBKGND: return 1;  // painted whole in WM_PAINT
    case WM_ENABLE: Repaint(h); return 0;
    case WM_NCDESTROY: DS().controls.erase(h.value); return DefWindowProcA(h, m, w, l);
    default: *handled = false; return 0;
  }
}

LRESULT StaticProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  ControlData* c = FindControl(h);
  // There is no record yet while CreateWindowExA is still running, since CreateFromTemplate stores
  // it afterwards. Those early messages, and controls made without a template, get the default
  // handling.
  if (!c) return DefWindowProcA(h, m, w, l);
  bool handled;
  LRESULT r = CommonControlMessage(h, m, w, l, *c, &handled);
  if (handled) return r;
  switch (m) {
    case WM_SETTEXT: {
      // The new text has to be in place before the repaint is asked for, so the order matters.
      LRESULT done = DefWindowProcA(h, m, w, l);
      Repaint(h);
      return done;
    }
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Lets mouse input fall through to the window beneath, so a label never takes a click.
    case WM_NCHITTEST: return HTTRANSPARENT;
    default: return DefWindowProcA(h, m, w, l);
  }
}

// Mouse, space bar and BM_CLICK all end here, so the disabled check covers the three of them.
void ClickButton(HWND h) {
  if (!IsWindowEnabled(h)) return;
  Notify(h, BN_CLICKED);
}

LRESULT ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  ControlData* c = FindControl(h);
  if (!c) return DefWindowProcA(h, m, w, l);
  bool handled;
  LRESULT r = CommonControlMessage(h, m, w, l, *c, &handled);
  if (handled) return r;
  switch (m) {
    case WM_SETTEXT: {
      LRESULT done = DefWindowProcA(h, m, w, l);
      Repaint(h);
      return done;
    }
    case WM_GETDLGCODE: return DLGC_BUTTON | (c->isDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE:
      // The low four bits of a button style hold its type; the rest are independent flags and must
      // be masked off.
      c->isDefault = (w & 0x0F) == BS_DEFPUSHBUTTON;
      if (l) Repaint(h);
      return 0;
    case BM_CLICK: ClickButton(h); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Moving the focus runs other windows' handlers, which may destroy this button, so the
      // record is looked up again before use. The capture makes the matching button-up arrive here
      // even if the pointer has left the button.
      SetFocus(h);
      SetCapture(h);
      c = FindControl(h);
      if (c) c->pressed = true;
      Repaint(h);
      return 0;
    case WM_LBUTTONUP: {
      // The pressed state is saved and cleared before the capture is released, because releasing
      // it triggers WM_CAPTURECHANGED, which would otherwise treat this as a cancelled press. The
      // click fires only if the pointer is still inside, and comes last since it may destroy the
      // button.
      bool was = c->pressed;
      c->pressed = false;
      if (GetCapture() == h) ReleaseCapture();
      Repaint(h);
      RECT r2;
      GetClientRect(h, &r2);
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      if (was && RectContains(r2, p)) ClickButton(h);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture in mid-press cancels it: the button pops up and no click is sent.
      if (c->pressed) {
        c->pressed = false;
        Repaint(h);
      }
      return 0;
    case WM_KEYDOWN:
      // Space only arms the button; the click waits for the key to come up. Auto-repeat while the
      // key is held thus sends no extra clicks, and a key-up without its key-down here does
      // nothing.
      if (w == static_cast<WPARAM>(VK_SPACE)) {
        c->pressed = true;
        Repaint(h);
      }
      return 0;
    case WM_KEYUP:
      if (w == static_cast<WPARAM>(VK_SPACE) && c->pressed) {
        c->pressed = false;
        Repaint(h);
        ClickButton(h);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: Repaint(h); return 0;
    default: return DefWindowProcA(h, m, w, l);
  }
}

// ---- Edit ------------------------------------------------------------------

int SelStart(const ControlData& c) { return std::min(c.anchor, c.caret); }
// The anchor stays put while the caret moves, so either can be the smaller. Anchor 5 and caret 2
// select characters 2 to 4; equal values mean no selection.
int SelEnd(const ControlData& c) { return std::max(c.anchor, c.caret); }

// Does nothing without the focus, so scrollX can lag behind the caret until WM_SETFOCUS calls this
// again.
void PlaceCaret(HWND h, ControlData& c) {
  if (GetFocus() != h) return;
  // Keep the caret in view: the text scrolls by characters.
  RECT client;
  GetClientRect(h, &client);
  // Leaves two pixels on each side, matching the 2 added to the caret position below and
  // subtracted from the mouse position in EditProc.
  int width = client.right - 4;
  // Must come before any call to shown(), which needs from <= to: a caret left of scrollX would
  // turn into a huge unsigned length. After this the loop below scrolls right one character at a
  // time until the caret fits.
  if (c.caret < c.scrollX) c.scrollX = c.caret;
  // Measures what is really drawn, so a password field is measured in its mask characters and not
  // in the hidden text.
  auto shown = [&](int from, int to) {
    std::string s = c.passwordChar ? std::string(static_cast<std::size_t>(to - from), c.passwordChar)
                                   : c.text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    return MeasureDialogText(s).cx;
  };
  while (c.scrollX < c.caret && shown(c.scrollX, c.caret) > width) ++c.scrollX;
  SetCaretPos(2 + shown(c.scrollX, c.caret), std::max((client.bottom - DialogFontHeight()) / 2, 0));
}

// Typing, backspace, delete and EM_REPLACESEL all change the text through here. ES_READONLY is not
// looked at; the key handlers test it before calling.
void ReplaceSelection(HWND h, ControlData& c, const std::string& in) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
  std::string s;
  for (char ch : in) {
    if (ch == '\r' || ch == '\n') continue;  // one line
    if (style & ES_UPPERCASE) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (style & ES_LOWERCASE) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    s += ch;
  }
  int a = SelStart(c);
  int b = SelEnd(c);
  // Room left once the selection is gone. With limit 10, 9 characters and 2 selected, room is 10 -
  // (9 - 2) = 3, so five new characters are cut to three. It can be negative, because WM_SETTEXT
  // ignores the limit, hence the clamp to 0 below.
  long long room = static_cast<long long>(c.limit) - (static_cast<long long>(c.text.size()) - (b - a));
  bool cut = false;
  if (room < static_cast<long long>(s.size())) {
    s.resize(static_cast<std::size_t>(std::max<long long>(room, 0)));
    cut = true;
  }
  c.text.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), s);
  // The caret lands after the inserted text with nothing selected.
  c.caret = c.anchor = a + static_cast<int>(s.size());
  PlaceCaret(h, c);
  Repaint(h);
  // From here on only locals and the handle are used, since the parent may destroy the control
  // while handling the first notification. EN_CHANGE is skipped when nothing was inserted or
  // removed, such as backspace at the start of the text.
  if (cut) Notify(h, EN_MAXTEXT);
  if (!s.empty() || b > a) Notify(h, EN_CHANGE);
}

// An edit control keeps its text in its ControlData and not in the window, so it answers the set,
// get and length messages itself and repaints and moves the caret to match.
LRESULT EditProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  ControlData* c = FindControl(h);
  if (!c) return DefWindowProcA(h, m, w, l);
  bool handled;
  LRESULT r = CommonControlMessage(h, m, w, l, *c, &handled);
  if (handled) return r;
  switch (m) {
    case WM_SETTEXT: {
      // Null counts as empty text. Neither the limit nor the upper and lower case styles apply on
      // this path, and no EN_CHANGE is sent.
      c->text = l ? reinterpret_cast<const char*>(l) : "";
      c->caret = c->anchor = 0;
      c->scrollX = 0;
      PlaceCaret(h, *c);
      Repaint(h);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char*>(l);
      int size = static_cast<int>(w);
      if (!buf || size <= 0) return 0;
      // One byte is kept for the terminator: a 4-byte buffer receives "hel" from "hello" and the
      // result is 3.
      int n = std::min(static_cast<int>(c->text.size()), size - 1);
      std::memcpy(buf, c->text.data(), static_cast<std::size_t>(n));
      buf[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(c->text.size());
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    // Zero asks for the largest limit. The cap keeps the value within an int.
    case EM_LIMITTEXT: c->limit = w ? static_cast<int>(std::min<WPARAM>(w, 0x7FFFFFFE)) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return c->limit;
    case EM_SETPASSWORDCHAR:
      c->passwordChar = static_cast<char>(w);
      Repaint(h);
      return 0;
    case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(c->passwordChar);
    case EM_SETSEL: {
      int len = static_cast<int>(c->text.size());
      auto s = static_cast<int>(static_cast<std::intptr_t>(w));
      auto e = static_cast<int>(l);
      // A negative start drops the selection and leaves the caret where it is. Otherwise an end
      // that is negative or too large means the end of the text, so 0 and -1 select everything.
      if (s < 0) {
        c->anchor = c->caret;
      } else {
        if (e < 0 || e > len) e = len;
        c->anchor = std::min(s, len);
        c->caret = e;
      }
      PlaceCaret(h, *c);
      Repaint(h);
      return 0;
    }
    case EM_GETSEL: {
      auto a = static_cast<DWORD>(SelStart(*c));
      auto b = static_cast<DWORD>(SelEnd(*c));
      if (w) *reinterpret_cast<DWORD*>(w) = a;
      if (l) *reinterpret_cast<DWORD*>(l) = b;
      // The packed result has 16 bits for each position, so in long texts the full values come
      // through the two pointers.
      return static_cast<LRESULT>(MAKELPARAM(static_cast<int>(a), static_cast<int>(b)));
    }
    case EM_REPLACESEL: ReplaceSelection(h, *c, l ? reinterpret_cast<const char*>(l) : ""); return 0;
    case WM_CHAR: {
      if (GetWindowLongA(h, GWL_STYLE) & ES_READONLY) return 0;
      auto ch = static_cast<unsigned char>(w);
      if (ch == 8) {
        // With nothing selected, backspace first selects the character before the caret and then
        // replaces it with nothing: a caret at 3 moves the anchor to 2 and character 2 goes. An
        // existing selection is deleted as it stands.
        if (SelEnd(*c) == SelStart(*c) && c->caret > 0) c->anchor = c->caret - 1;
        ReplaceSelection(h, *c, "");
      } else if (ch >= 32 && ch != 127) {
        ReplaceSelection(h, *c, std::string(1, static_cast<char>(ch)));
      }
      return 0;
    }
    case WM_KEYDOWN: {
      // GetKeyState sets the high bit while a key is down, which makes the value negative.
      bool shift = GetKeyState(VK_SHIFT) < 0;
      int len = static_cast<int>(c->text.size());
      int to = c->caret;
      switch (static_cast<int>(w)) {
        case VK_LEFT: to = std::max(c->caret - 1, 0); break;
        case VK_RIGHT: to = std::min(c->caret + 1, len); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = len; break;
        case VK_DELETE:
          if (GetWindowLongA(h, GWL_STYLE) & ES_READONLY) return 0;
          // The mirror of backspace: selects the character after the caret, then removes it.
          if (SelEnd(*c) == SelStart(*c) && c->caret < len) c->anchor = c->caret + 1;
          ReplaceSelection(h, *c, "");
          return 0;
        default: return 0;
      }
      c->caret = to;
      // Without Shift the anchor follows and the selection collapses; with Shift it stays behind
      // and the selection grows or shrinks.
      if (!shift) c->anchor = to;
      PlaceCaret(h, *c);
      Repaint(h);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      // Taking the focus notifies the parent, which may have destroyed this control, so the old
      // pointer can't be trusted.
      c = FindControl(h);
      if (!c) return 0;
      int x = GET_X_LPARAM(l) - 2;
      int pos = c->scrollX;
      // Widens the visible prefix one character at a time until its right edge passes the pointer.
      // With 7-pixel characters and x = 10, one character (7) fits and two (14) don't, so the
      // caret lands after the first. A click past the text ends at its last position.
      while (pos < static_cast<int>(c->text.size())) {
        std::string s = c->passwordChar ? std::string(static_cast<std::size_t>(pos - c->scrollX + 1), c->passwordChar)
                                        : c->text.substr(static_cast<std::size_t>(c->scrollX),
                                                         static_cast<std::size_t>(pos - c->scrollX + 1));
        if (MeasureDialogText(s).cx > x) break;
        ++pos;
      }
      c->caret = c->anchor = pos;
      PlaceCaret(h, *c);
      Repaint(h);
      return 0;
    }
    case WM_SETFOCUS:
      // The caret must exist before it can be placed and shown. It is created on gaining the focus
      // and destroyed on losing it, so it follows the active edit control.
      CreateCaret(h, HBITMAP(), 1, DialogFontHeight());
      PlaceCaret(h, *c);
      ShowCaret(h);
      Repaint(h);
      Notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      HideCaret(h);
      DestroyCaret();
      Repaint(h);
      Notify(h, EN_KILLFOCUS);
      return 0;
    default: return DefWindowProcA(h, m, w, l);
  }
}

// ---- List box -------------------------------------------------------------------

bool MultiSelect(HWND h) { return (GetWindowLongA(h, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
// List boxes report to their parent only when created with LBS_NOTIFY.
bool Notifies(HWND h) { return (GetWindowLongA(h, GWL_STYLE) & LBS_NOTIFY) != 0; }

int VisibleRows(HWND h) {
  RECT r;
  GetClientRect(h, &r);
  // Counts whole rows, and at least one. With zero rows paging would stand still and EnsureVisible
  // would scroll to index + 1, past the line it should show.
  return std::max(1, static_cast<int>(r.bottom / DialogFontHeight()));
}

void UpdateListScroll(HWND h, ControlData& c) {
  // A list without a scroll bar style is left alone while its items fit.
  if (!(GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL) && c.items.size() <= static_cast<std::size_t>(VisibleRows(h))) return;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  // The range is given as the last index, not the count. With 20 items and 5 rows, Win32 lets the
  // thumb reach 19 - 5 + 1 = 15, the same top line WM_VSCROLL allows.
  si.nMax = std::max(static_cast<int>(c.items.size()) - 1, 0);
  si.nPage = static_cast<UINT>(VisibleRows(h));
  si.nPos = c.top;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

void EnsureVisible(HWND h, ControlData& c, int index) {
  int rows = VisibleRows(h);
  if (index < c.top) c.top = index;
  if (index >= c.top + rows) c.top = index - rows + 1;
  c.top = std::max(c.top, 0);
}

// Items, itemData and selected run in parallel and must change together at the same index. A
// sorted insert ignores case and goes after equal strings, so duplicates keep their order of
// arrival. Unsorted, -1 appends and any other index outside the list is refused.
LRESULT InsertItem(HWND h, ControlData& c, int index, const char* text, bool sorted) {
  std::string s = text ? text : "";
  if (c.items.size() >= 32767) return LB_ERRSPACE;
  if (sorted) {
    index = 0;
    while (index < static_cast<int>(c.items.size()) && strcasecmp(c.items[static_cast<std::size_t>(index)].c_str(), s.c_str()) <= 0) ++index;
  } else if (index < 0 || index > static_cast<int>(c.items.size())) {
    if (index != -1) return LB_ERR;
    index = static_cast<int>(c.items.size());
  }
  auto at = static_cast<std::ptrdiff_t>(index);
  c.items.insert(c.items.begin() + at, s);
  c.itemData.insert(c.itemData.begin() + at, 0);
  c.selected.insert(c.selected.begin() + at, false);
  // Keeps current on the same item: with current 2, inserting at 1 or at 2 pushes it to 3. A
  // current of -1 is below any index here and stays.
  if (c.current >= index) ++c.current;
  UpdateListScroll(h, c);
  Repaint(h);
  return index;
}

// Multiple selection toggles the line; single selection clears the others first. Pass notify as
// true for user actions and false for changes made by the program, which in Win32 send no
// LBN_SELCHANGE.
void SelectLine(HWND h, ControlData& c, int index, bool notify) {
  if (index < 0 || index >= static_cast<int>(c.items.size())) return;
  if (MultiSelect(h)) {
    c.selected[static_cast<std::size_t>(index)] = !c.selected[static_cast<std::size_t>(index)];
  } else {
    std::fill(c.selected.begin(), c.selected.end(), false);
    c.selected[static_cast<std::size_t>(index)] = true;
  }
  c.current = index;
  EnsureVisible(h, c, index);
  UpdateListScroll(h, c);
  Repaint(h);
  if (notify && Notifies(h)) Notify(h, LBN_SELCHANGE);
}

// Starts after the given item and wraps round, testing the start item last: with 4 items and start
// 2 the order is 3, 0, 1, 2. A start of -1 or out of range begins at item 0. Case is ignored, and
// without exact the text need only be a prefix.
LRESULT FindItem(const ControlData& c, int start, const char* text, bool exact) {
  std::string s = text ? text : "";
  int n = static_cast<int>(c.items.size());
  if (n == 0) return LB_ERR;
  if (start < -1 || start >= n) start = -1;
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    const std::string& item = c.items[static_cast<std::size_t>(i)];
    bool match = exact ? strcasecmp(item.c_str(), s.c_str()) == 0 : strncasecmp(item.c_str(), s.c_str(), s.size()) == 0;
    if (match) return i;
  }
  return LB_ERR;
}

LRESULT ListBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  ControlData* c = FindControl(h);
  if (!c) return DefWindowProcA(h, m, w, l);
  bool handled;
  LRESULT r = CommonControlMessage(h, m, w, l, *c, &handled);
  if (handled) return r;
  // Worked out once for the messages whose wParam is an item index; for the others index and valid
  // mean nothing. The count is taken before the message acts, so code that changes the list or
  // moves the focus reads the size afresh.
  int count = static_cast<int>(c->items.size());
  auto index = static_cast<int>(static_cast<std::intptr_t>(w));
  bool valid = index >= 0 && index < count;
  switch (m) {
    case LB_ADDSTRING:
      return InsertItem(h, *c, -1, reinterpret_cast<const char*>(l), (GetWindowLongA(h, GWL_STYLE) & LBS_SORT) != 0);
    case LB_INSERTSTRING: return InsertItem(h, *c, index, reinterpret_cast<const char*>(l), false);
    case LB_DELETESTRING: {
      if (!valid) return LB_ERR;
      auto at = static_cast<std::ptrdiff_t>(index);
      c->items.erase(c->items.begin() + at);
      c->itemData.erase(c->itemData.begin() + at);
      c->selected.erase(c->selected.begin() + at);
      // Deleting the current item leaves none current, while deleting one above it moves the index
      // down by one to follow its item.
      if (c->current == index) c->current = -1;
      else if (c->current > index) --c->current;
      // Pulls the top line back if the list became shorter than its scroll position; an empty list
      // gives 0.
      c->top = std::min(c->top, std::max(static_cast<int>(c->items.size()) - 1, 0));
      UpdateListScroll(h, *c);
      Repaint(h);
      return static_cast<LRESULT>(c->items.size());
    }
    case LB_RESETCONTENT:
      c->items.clear();
      c->itemData.clear();
      c->selected.clear();
      c->current = -1;
      c->top = 0;
      UpdateListScroll(h, *c);
      Repaint(h);
      return LB_OKAY;
    case LB_GETCOUNT: return count;
    case LB_GETTEXT: {
      if (!valid || !l) return LB_ERR;
      const std::string& s = c->items[static_cast<std::size_t>(index)];
      // Copies the terminator as well and knows nothing of the buffer's size. The caller must
      // provide at least LB_GETTEXTLEN plus one bytes.
      std::memcpy(reinterpret_cast<char*>(l), s.c_str(), s.size() + 1);
      return static_cast<LRESULT>(s.size());
    }
    case LB_GETTEXTLEN: return valid ? static_cast<LRESULT>(c->items[static_cast<std::size_t>(index)].size()) : LB_ERR;
    case LB_SETCURSEL:
      if (MultiSelect(h)) return LB_ERR;
      // An index outside the list, -1 included, clears the selection; LB_ERR is the normal answer
      // in that case too.
      if (!valid) {
        std::fill(c->selected.begin(), c->selected.end(), false);
        c->current = -1;
        Repaint(h);
        return LB_ERR;
      }
      SelectLine(h, *c, index, false);
      return index;
    case LB_GETCURSEL:
      if (MultiSelect(h)) return c->current;
      // In a single-selection list the current line counts only if it is also marked as selected.
      return c->current >= 0 && c->current < count && c->selected[static_cast<std::size_t>(c->current)] ? c->current : LB_ERR;
    case LB_GETSEL: return valid ? (c->selected[static_cast<std::size_t>(index)] ? 1 : 0) : LB_ERR;
    case LB_SETSEL: {
      if (!MultiSelect(h)) return LB_ERR;
      // Here the index is in lParam and wParam is the on or off flag, so the valid computed above
      // doesn't apply. An index of -1 sets or clears every item and leaves current as it was.
      auto at = static_cast<int>(l);
      if (at == -1) {
        std::fill(c->selected.begin(), c->selected.end(), w != 0);
      } else if (at >= 0 && at < count) {
        c->selected[static_cast<std::size_t>(at)] = w != 0;
        c->current = at;
      } else {
        return LB_ERR;
      }
      Repaint(h);
      return LB_OKAY;
    }
    case LB_GETSELCOUNT: {
      if (!MultiSelect(h)) return LB_ERR;
      return static_cast<LRESULT>(std::count(c->selected.begin(), c->selected.end(), true));
    }
    case LB_GETSELITEMS: {
      if (!MultiSelect(h)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(l);
      int max = static_cast<int>(w);
      int n = 0;
      // Writes the selected indices in ascending order, at most as many as the caller allows, and
      // none when the buffer is null.
      for (int i = 0; i < count && n < max && out; ++i) {
        if (c->selected[static_cast<std::size_t>(i)]) out[n++] = i;
      }
      return n;
    }
    case LB_FINDSTRING: return FindItem(*c, index, reinterpret_cast<const char*>(l), false);
    case LB_FINDSTRINGEXACT: return FindItem(*c, index, reinterpret_cast<const char*>(l), true);
    case LB_SELECTSTRING: {
      LRESULT found = FindItem(*c, index, reinterpret_cast<const char*>(l), false);
      // A multiple-selection list gets the match reported but not selected.
      if (found != LB_ERR && !MultiSelect(h)) SelectLine(h, *c, static_cast<int>(found), false);
      return found;
    }
    case LB_GETITEMDATA: return valid ? c->itemData[static_cast<std::size_t>(index)] : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid) return LB_ERR;
      c->itemData[static_cast<std::size_t>(index)] = l;
      return LB_OKAY;
    case LB_GETTOPINDEX: return c->top;
    case LB_SETTOPINDEX:
      // Index 0 is accepted for an empty list, where no index is valid.
      if (!valid && !(index == 0 && count == 0)) return LB_ERR;
      c->top = index;
      UpdateListScroll(h, *c);
      Repaint(h);
      return LB_OKAY;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      c = FindControl(h);
      if (!c) return 0;
      // With top 10, 13-pixel rows and y = 30, the line is 10 + 30 / 13 = 12. A click below the
      // last item is ignored.
      int line = c->top + GET_Y_LPARAM(l) / DialogFontHeight();
      if (line >= 0 && line < static_cast<int>(c->items.size())) SelectLine(h, *c, line, true);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (Notifies(h)) Notify(h, LBN_DBLCLK);
      return 0;
    // With no current line (-1), Down goes to 0 and so does Up. In an empty list the target is
    // either -1, stopped by the test below, or 0, which SelectLine rejects.
    case WM_KEYDOWN: {
      int to = c->current;
      switch (static_cast<int>(w)) {
        case VK_UP: to = std::max(c->current - 1, 0); break;
        case VK_DOWN: to = std::min(c->current + 1, count - 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = count - 1; break;
        case VK_PRIOR: to = std::max(c->current - VisibleRows(h), 0); break;
        case VK_NEXT: to = std::min(c->current + VisibleRows(h), count - 1); break;
        default: return 0;
      }
      if (to >= 0 && to != c->current) SelectLine(h, *c, to, true);
      return 0;
    }
    case WM_VSCROLL: {
      int rows = VisibleRows(h);
      int top = c->top;
      switch (LOWORD(w)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= rows; break;
        case SB_PAGEDOWN: top += rows; break;
        case SB_THUMBTRACK:
        // The dragged position arrives in the high word and so has 16 bits.
        case SB_THUMBPOSITION: top = HIWORD(w); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = count; break;
        default: return 0;
      }
      // The last allowed top line still fills the box: 20 items in 5 rows give 0 to 15. This is
      // also what turns the count set by SB_BOTTOM into the last page, and keeps a short list at
      // 0.
      c->top = std::clamp(top, 0, std::max(count - rows, 0));
      UpdateListScroll(h, *c);
      Repaint(h);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // Rolling away from the user is positive and must lower the top line, hence the subtraction
      // of three lines a notch. Less than a full notch divides to zero and moves nothing.
      int notches = GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA;
      c->top = std::clamp(c->top - notches * 3, 0, std::max(count - VisibleRows(h), 0));
      UpdateListScroll(h, *c);
      Repaint(h);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Repaint(h);
      if (Notifies(h)) Notify(h, m == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    default: return DefWindowProcA(h, m, w, l);
  }
}

// ---- The dialog window ------------------------------------------------------------

HWND FirstTabStop(HWND dlg) {
  Window* w = Find(dlg);
  if (!w) return HWND();
  // Children are kept topmost first; the tab order is creation order.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    // The test reads the child's own style bits, so it works while the dialog is still hidden,
    // which is when CreateFromTemplate asks.
    Window* c = Find(*it);
    if (c && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) return *it;
  }
  return HWND();
}

// The button Return should press. A button of this dialog that holds the focus wins over the
// stored default id.
HWND DefaultButton(HWND dlg) {
  DialogData* d = FindDialog(dlg);
  if (!d) return HWND();
  HWND focus = GetFocus();
  if (focus && IsChild(dlg, focus) && IsPushButton(focus)) return focus;
  return GetDlgItem(dlg, d->defId);
}

// A disabled control blocks the command, but a missing one does not: the message goes out with a
// null handle. That is how Escape reaches a dialog that has no Cancel button.
void PressCommand(HWND dlg, int id) {
  HWND ctl = GetDlgItem(dlg, id);
  if (ctl && !IsWindowEnabled(ctl)) return;
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), static_cast<LPARAM>(ctl.value));
}

// Runs when the dialog's own procedure returned zero, and when a program calls DefDlgProcA
// directly. The record may be absent, as it is during window creation, so d is checked before use.
LRESULT DefaultDialogMessage(HWND h, UINT m, WPARAM w, LPARAM l) {
  DialogData* d = FindDialog(h);
  switch (m) {
    // The close box acts as a Cancel command and destroys nothing; the dialog's procedure decides
    // whether to end.
    case WM_CLOSE: PressCommand(h, IDCANCEL); return 0;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(h, &r);
      if (d) PaintDialogBackground(h, HDC(static_cast<std::uint32_t>(w)), r, *d);
      return 1;
    }
    case DM_GETDEFID: return d ? static_cast<LRESULT>(MAKELPARAM(d->defId, DC_HASDEFID)) : 0;
    case DM_SETDEFID:
      if (d) {
        // The old default button must be found and reset before defId changes, or two buttons
        // would be drawn as the default.
        HWND old = GetDlgItem(h, d->defId);
        if (IsPushButton(old)) SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        d->defId = static_cast<int>(w);
        HWND now = GetDlgItem(h, d->defId);
        if (IsPushButton(now)) SendMessageA(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      }
      return TRUE;
    case WM_NEXTDLGCTL: {
      // With lParam set, wParam is the handle of the control to focus; otherwise it is a
      // direction, and nonzero means backwards.
      HWND to = l ? HWND(static_cast<std::uint32_t>(w)) : GetNextDlgTabItem(h, GetFocus(), w != 0);
      if (to) SetFocus(to);
      return 0;
    }
    case WM_SETFOCUS:
      // The dialog window doesn't keep the focus itself; it passes it to the control that had it
      // last, or to the first tab stop.
      if (d && d->lastFocus && IsWindow(d->lastFocus)) SetFocus(d->lastFocus);
      else if (HWND first = FirstTabStop(h)) SetFocus(first);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(w) == WA_INACTIVE) {
        HWND f = GetFocus();
        // Remembers the focused control on deactivation so that the next activation can return to
        // it.
        if (d && f && IsChild(h, f)) d->lastFocus = f;
      } else if (d && d->lastFocus && IsWindow(d->lastFocus)) {
        SetFocus(d->lastFocus);
      } else {
        DefWindowProcA(h, m, w, l);
        if (HWND first = FirstTabStop(h)) SetFocus(first);
      }
      return 0;
    case WM_NCDESTROY: {
      // The default handling runs while the record still exists; after the erase below d is
      // dangling and must not be used. Controls drop their own records in CommonControlMessage.
      LRESULT r = DefWindowProcA(h, m, w, l);
      DialogState& s = DS();
      s.modeless.erase(std::remove(s.modeless.begin(), s.modeless.end(), h), s.modeless.end());
      s.dialogs.erase(h.value);
      return r;
    }
    default: return DefWindowProcA(h, m, w, l);
  }
}

// For these messages the dialog procedure's return value is itself the answer. For the rest a
// nonzero return just means handled, and the answer is read from DWL_MSGRESULT.
bool ReturnsDirectly(UINT m) {
  return m == WM_INITDIALOG || m == WM_CTLCOLORSTATIC || m == WM_CTLCOLOREDIT || m == WM_CTLCOLORLISTBOX ||
         m == WM_CTLCOLORBTN || m == WM_CTLCOLORDLG;
}

LRESULT DialogProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  DialogData* d = FindDialog(h);
  if (d && d->proc) {
    // Cleared first so that an answer left by an earlier message isn't returned for this one.
    SetWindowLongPtrA(h, DWL_MSGRESULT, 0);
    INT_PTR r = d->proc(h, m, w, l);
    if (r) return ReturnsDirectly(m) ? r : GetWindowLongPtrA(h, DWL_MSGRESULT);
    // The procedure may have destroyed the dialog, leaving nothing for the default handling to
    // work on.
    if (!IsWindow(h)) return 0;
  }
  return DefaultDialogMessage(h, m, w, l);
}

void RegisterClasses() {
  DialogState& s = DS();
  if (s.classesRegistered) return;
  // Makes repeated calls harmless until ResetDialogs clears the flag.
  s.classesRegistered = true;
  struct Def {
    const char* name;
    WNDPROC proc;
    UINT style;
  };
  // CS_DBLCLKS is needed to receive WM_LBUTTONDBLCLK: ButtonProc treats it as another press, so
  // fast clicks aren't lost, and ListBoxProc turns it into LBN_DBLCLK.
  const Def defs[] = {
      {kDialogClass, &DialogProc, CS_DBLCLKS | CS_SAVEBITS},
      {"STATIC", &StaticProc, 0},
      {"BUTTON", &ButtonProc, CS_DBLCLKS},
      {"EDIT", &EditProc, CS_DBLCLKS},
      {"LISTBOX", &ListBoxProc, CS_DBLCLKS},
  };
  for (const Def& def : defs) {
    WNDCLASSA wc;
    wc.style = def.style;
    wc.lpfnWndProc = def.proc;
    wc.lpszClassName = def.name;
    if (std::strcmp(def.name, "EDIT") == 0) wc.hCursor = LoadCursorA(HINSTANCE(), IDC_IBEAM);
    else wc.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
    RegisterSystemClass(wc);
  }
}

// Class names compare without case, as in Win32. A class not listed here is recorded as static,
// though its window is still created with its own class.
ControlKind KindOf(const std::string& cls) {
  if (strcasecmp(cls.c_str(), "EDIT") == 0) return ControlKind::kEdit;
  if (strcasecmp(cls.c_str(), "LISTBOX") == 0) return ControlKind::kListBox;
  if (strcasecmp(cls.c_str(), "BUTTON") == 0) return ControlKind::kButton;
  return ControlKind::kStatic;
}

// Builds the window hidden, stores its record, adds the controls in template order and then sends
// WM_INITDIALOG. Callers show the dialog themselves. The pixels flag skips unit conversion for
// message boxes, whose layout is already in pixels. The result is null if creation fails or the
// dialog is destroyed during WM_INITDIALOG.
HWND CreateFromTemplate(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param, bool modal, bool pixels,
                        bool messageBox, UINT mbFlags) {
  RegisterClasses();
  auto ux = [&](int v) { return pixels ? v : DluX(v); };
  auto uy = [&](int v) { return pixels ? v : DluY(v); };
  DWORD style = t.style;
  if (!(style & (WS_POPUP | WS_CHILD))) style |= WS_POPUP;
  DWORD exStyle = t.exStyle;
  if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  if (style & DS_SYSMODAL) exStyle |= WS_EX_TOPMOST;
  // The template gives the client size. The adjustment grows the rectangle by the frame and
  // caption, so left and top can turn negative and the window size must be taken as a difference.
  RECT r{0, 0, ux(t.cx), uy(t.cy)};
  AdjustWindowRectEx(&r, style & ~WS_VISIBLE, FALSE, exStyle);
  int x = ux(t.x);
  int y = uy(t.y);
  // Positions are relative to the owner's client area unless DS_ABSALIGN makes them screen
  // positions.
  if (Window* o = Find(owner); o && !(style & DS_ABSALIGN)) {
    POINT p = ClientOriginOnScreen(*o);
    x += p.x;
    y += p.y;
  }
  // Centring is on the screen, not the owner, and replaces the position worked out above.
  if (style & DS_CENTER) {
    ScreenMode m = GetScreenMode();
    x = (m.width - (r.right - r.left)) / 2;
    y = (m.height - (r.bottom - r.top)) / 2;
  }
  // WS_VISIBLE is held back so that the dialog doesn't appear before its controls exist and
  // WM_INITDIALOG has run.
  HWND dlg = CreateWindowExA(exStyle, kDialogClass, t.caption.c_str(), style & ~WS_VISIBLE, x, y, r.right - r.left,
                             r.bottom - r.top, owner, HMENU(), HINSTANCE(), nullptr);
  if (!dlg) return HWND();
  Window* w = Find(dlg);
  w->role = messageBox ? Role::kMessageBox : Role::kDialog;
  auto data = std::make_unique<DialogData>();
  data->tmpl = t;
  data->proc = proc;
  data->modal = modal;
  data->owner = owner;
  data->messageBox = messageBox;
  data->mbFlags = mbFlags;
  data->font = DialogFont();
  w->dlgProc = reinterpret_cast<LONG_PTR>(proc);
  DialogData* d = data.get();
  // From here on messages reach the program's procedure; those sent while the window was being
  // created found no record and got default handling. The raw pointer d stays good because moving
  // the unique_ptr doesn't move the object.
  DS().dialogs[dlg.value] = std::move(data);
  for (const DialogItem& item : t.items) {
    DWORD cs = item.style | WS_CHILD | WS_VISIBLE;
    ControlKind kind = KindOf(item.className);
    auto cd = std::make_unique<ControlData>();
    cd->kind = kind;
    // If several buttons carry the default style, each is marked and the last one supplies defId.
    if (kind == ControlKind::kButton && (item.style & 0x0F) == BS_DEFPUSHBUTTON) {
      cd->isDefault = true;
      d->defId = item.id;
    }
    if (kind == ControlKind::kEdit && (item.style & ES_PASSWORD)) cd->passwordChar = '*';
    // The text goes straight into the record, where EditProc reads it. The window itself is
    // created with an empty string below.
    if (kind == ControlKind::kEdit) cd->text = item.text;
    cd->font = d->font;
    DWORD ex = item.exStyle;
    if (kind == ControlKind::kEdit || kind == ControlKind::kListBox) {
      // The border is kept as a flag in the record and the two style bits are removed, so the
      // window doesn't get a border from them as well.
      cd->border = (cs & WS_BORDER) || (ex & WS_EX_CLIENTEDGE);
      cs &= ~WS_BORDER;
      ex &= ~WS_EX_CLIENTEDGE;
    }
    HWND ctl = CreateWindowExA(ex, item.className.c_str(), kind == ControlKind::kEdit ? "" : item.text.c_str(),
                               cs, ux(item.x), uy(item.y), ux(item.cx), uy(item.cy), dlg,
                               HMENU(static_cast<std::uint32_t>(item.id & 0xFFFF)), HINSTANCE(), nullptr);
    // A control that can't be created is left out, its record is freed and the dialog carries on
    // without it.
    if (!ctl) continue;
    Find(ctl)->role = Role::kControl;
    DS().controls[ctl.value] = std::move(cd);
  }
  HWND first = FirstTabStop(dlg);
  LRESULT init = SendMessageA(dlg, WM_INITDIALOG, static_cast<WPARAM>(first.value), param);
  if (!IsWindow(dlg)) return HWND();
  // A nonzero answer asks for the default focus; zero means the procedure has chosen its own. Text
  // in a focused edit control is selected whole, so typing replaces it.
  if (init && first && IsWindow(first)) {
    SetFocus(first);
    if (ControlData* c = FindControl(first); c && c->kind == ControlKind::kEdit) SendMessageA(first, EM_SETSEL, 0, -1);
  }
  if (!modal) DS().modeless.push_back(dlg);
  return dlg;
}

// Runs until EndDialog marks the record, the window disappears or a quit message arrives. The
// result is -1 without a record, and 0 if the loop stops before EndDialog was called.
INT_PTR RunModal(HWND dlg) {
  DialogData* d = FindDialog(dlg);
  if (!d) return -1;
  HWND owner = d->owner;
  // Remembers whether this loop was the one to disable the owner, so that the clean-up below
  // undoes just its own change.
  bool reenable = owner && IsWindowEnabled(owner);
  if (reenable) EnableWindow(owner, FALSE);
  HWND first = FirstTabStop(dlg);
  ShowWindow(dlg, SW_SHOW);
  // Focus already placed inside the dialog, by WM_INITDIALOG or by LayerMessageBox, is left alone.
  if (first && IsWindow(first) && GetFocus() != first && !(GetFocus() && IsChild(dlg, GetFocus()))) SetFocus(first);
  // Pushed before the backend is told, so that GetOpenModalDialog can already find this dialog
  // from within the call.
  DS().modalStack.push_back(dlg);
  GetBackend().OnModalOpened(dlg);
  INT_PTR result = 0;
  bool quit = false;
  int quitCode = 0;
  for (;;) {
    // Looked up afresh each turn, since the last message may have destroyed the dialog. Testing
    // before GetMessageA also means a dialog ended during WM_INITDIALOG leaves without waiting for
    // input.
    d = FindDialog(dlg);
    if (!d || d->ended) break;
    MSG m;
    // The null handle takes messages for every window of the thread, so other windows keep
    // painting while the dialog is open.
    BOOL got = GetMessageA(&m, HWND(), 0, 0);
    if (got == 0) {
      quit = true;
      quitCode = static_cast<int>(m.wParam);
      break;
    }
    if (got < 0) break;
    if (!IsDialogMessageA(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  d = FindDialog(dlg);
  if (d && d->ended) result = d->result;
  auto& stack = DS().modalStack;
  stack.erase(std::remove(stack.begin(), stack.end(), dlg), stack.end());
  // The owner is enabled before the dialog is destroyed, because a disabled window can't take the
  // activation.
  if (reenable && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (quit) PostQuitMessage(quitCode);  // for the loop outside
  return result;
}

}  // namespace

// Null when there is no record or the window is gone. Look the pointer up again after any call
// that can run other handlers, such as SetFocus or Notify.
ControlData* FindControl(HWND h) {
  auto it = DS().controls.find(h.value);
  return it == DS().controls.end() || !Find(h) ? nullptr : it->second.get();
}

DialogData* FindDialog(HWND h) {
  auto it = DS().dialogs.find(h.value);
  return it == DS().dialogs.end() || !Find(h) ? nullptr : it->second.get();
}

void EnsureSystemClasses() { RegisterClasses(); }

// Drops the records without destroying any windows. Pointers from FindDialog and FindControl are
// invalid afterwards.
void ResetDialogs() {
  DialogState& s = DS();
  s.dialogs.clear();
  s.controls.clear();
  s.modalStack.clear();
  s.modeless.clear();
  s.classesRegistered = false;  // the window layer drops its classes too
}

}  // namespace detail

using namespace detail;

void RegisterDialogTemplate(WORD id, DialogTemplate tmpl) { DS().templates[id] = std::move(tmpl); }

// Points into the stored map. Registering the same id again changes the template behind the
// pointer; other registrations don't move it.
const DialogTemplate* FindDialogTemplate(WORD id) {
  auto it = DS().templates.find(id);
  return it == DS().templates.end() ? nullptr : &it->second;
}

// Returns -1 for a missing template or a window that couldn't be created, so a dialog that ends
// with -1 looks the same to the caller.
INT_PTR DialogBoxIndirectParamA(HINSTANCE, const DialogTemplate* tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  if (!tmpl) return -1;
  DialogTemplate copy = *tmpl;  // the caller's template may go away while the dialog runs
  HWND dlg = CreateFromTemplate(copy, TopLevelOf(owner), proc, param, true, false, false, 0);
  if (!dlg) return -1;
  INT_PTR result = RunModal(dlg);
  TranscriptEvent("dialog").Field("template", copy.name).Field("answer", static_cast<std::int64_t>(result)).Write();
  return result;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC proc, LPARAM param) {
  const DialogTemplate* t = FindDialogTemplate(templateId);
  if (!t) return -1;
  return DialogBoxIndirectParamA(instance, t, owner, proc, param);
}

// Returns as soon as the dialog is built; the program's own loop must pass messages to
// IsDialogMessageA for keyboard navigation. The template isn't copied and is read again after
// creation, so it must outlive WM_INITDIALOG.
HWND CreateDialogIndirectParamA(HINSTANCE, const DialogTemplate* tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  if (!tmpl) return HWND();
  HWND dlg = CreateFromTemplate(*tmpl, TopLevelOf(owner), proc, param, false, false, false, 0);
  if (!dlg) return HWND();
  if (tmpl->style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
  TranscriptEvent("dialog").Field("template", tmpl->name).Field("modeless", true).Write();
  return dlg;
}

HWND CreateDialogParamA(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC proc, LPARAM param) {
  // An unknown id passes a null template on, which comes back as a null handle.
  return CreateDialogIndirectParamA(instance, FindDialogTemplate(templateId), owner, proc, param);
}

// Only marks the dialog as finished. A modal one is destroyed later by RunModal, so its controls
// can still be read after this call; a modeless one is hidden and remains until the program
// destroys it.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogData* d = FindDialog(dialog);
  if (!d) return FALSE;
  d->ended = true;
  d->result = result;
  if (d->modal) {
    // Re-enable the owner now so it can take the activation back.
    if (d->owner && IsWindow(d->owner)) EnableWindow(d->owner, TRUE);
    PostMessageA(dialog, WM_NULL, 0, 0);  // wakes the modal loop
  } else {
    ShowWindow(dialog, SW_HIDE);
  }
  return TRUE;
}

// TRUE means the message has been dealt with, and the caller must not dispatch it again. That
// includes ordinary messages for the dialog, which are dispatched at the end.
BOOL IsDialogMessageA(HWND dialog, MSG* msg) {
  if (!msg || !Find(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    // Asks the control which keys it wants for itself before any key is used for navigation.
    LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (code & DLGC_WANTALLKEYS) {
      TranslateMessage(msg);
      DispatchMessageA(msg);
      return TRUE;
    }
    switch (static_cast<int>(msg->wParam)) {
      case VK_TAB:
        if (!(code & DLGC_WANTTAB)) {
          HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0);
          if (next) {
            SetFocus(next);
            // Tabbing into an edit control selects its text, as on opening the dialog.
            if (ControlData* c = FindControl(next); c && c->kind == ControlKind::kEdit) SendMessageA(next, EM_SETSEL, 0, -1);
          }
          return TRUE;
        }
        break;
      case VK_RETURN: {
        // Falls back to IDOK when there is no default button, and PressCommand sends that even if
        // the dialog has no such control. The key is used up even when the button is disabled.
        HWND def = DefaultButton(dialog);
        PressCommand(dialog, def ? GetDlgCtrlID(def) : IDOK);
        return TRUE;
      }
      case VK_ESCAPE:
        PressCommand(dialog, IDCANCEL);
        return TRUE;
      default: break;
    }
  }
  // Characters 13, 27 and 9 are Return, Escape and Tab. They stop here so that keys used for
  // navigation don't arrive at the control as typed text.
  if (msg->message == WM_CHAR && (msg->wParam == 13 || msg->wParam == 27 || msg->wParam == 9)) return TRUE;
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefaultDialogMessage(dialog, message, wParam, lParam);
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* w = Find(dialog);
  if (!w) return HWND();
  for (HWND c : w->children) {
    Window* k = Find(c);
    // Ids compare in their low 16 bits, so -1 finds a control with id 0xFFFF. If ids repeat, the
    // topmost child wins.
    if (k && static_cast<int>(k->menu.value & 0xFFFF) == (id & 0xFFFF)) return c;
  }
  return HWND();
}

int GetDlgCtrlID(HWND control) {
  Window* w = Find(control);
  // The menu field holds the id for a child window but a real menu for a top-level one, which
  // therefore gives 0.
  return w && !IsTopLevel(*w) ? static_cast<int>(w->menu.value) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // Leaves an empty string for a missing control, which GetDlgItemInt relies on: it parses its
    // buffer without checking the result.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(c, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // Enough for the longest value, "-2147483648", which takes 11 characters and a terminator.
  char buf[16];
  if (isSigned) std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
  else std::snprintf(buf, sizeof buf, "%u", value);
  return SetDlgItemTextA(dialog, id, buf);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  char buf[32];
  GetDlgItemTextA(dialog, id, buf, sizeof buf);
  char* end = nullptr;
  long long v = std::strtoll(buf, &end, 10);
  // The whole text must be a number: "12a" fails on the leftover letter and an empty field because
  // nothing was read. Negative values need isSigned; -5 then returns as 0xFFFFFFFB. A failure
  // returns 0, so translated is what tells it from a real zero.
  bool ok = end != buf && *end == 0 && (isSigned || v >= 0) && v <= 0xFFFFFFFFll && v >= -0x80000000ll;
  if (translated) *translated = ok ? TRUE : FALSE;
  return ok ? static_cast<UINT>(v) : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageA(c, message, wParam, lParam) : 0;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  Window* w = Find(dialog);
  if (!w) return HWND();
  std::vector<HWND> order(w->children.rbegin(), w->children.rend());  // creation order
  std::vector<HWND> stops;
  for (HWND c : order) {
    Window* k = Find(c);
    if (k && (k->style & WS_TABSTOP) && (k->style & WS_VISIBLE) && !(k->style & WS_DISABLED)) stops.push_back(c);
  }
  if (stops.empty()) return HWND();
  auto it = std::find(stops.begin(), stops.end(), control);
  // A control that isn't a tab stop, or no control at all, enters the ring at the first stop, or
  // at the last when going backwards.
  if (it == stops.end()) return previous ? stops.back() : stops.front();
  std::size_t i = static_cast<std::size_t>(it - stops.begin());
  std::size_t n = stops.size();
  // Adding n before subtracting keeps the unsigned index from wrapping below zero. With three
  // stops, going back from 0 gives (0 + 3 - 1) % 3 = 2, and forward from 2 gives 0.
  return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

// Width in the low word, height in the high word.
LONG GetDialogBaseUnits() { return static_cast<LONG>(MAKELPARAM(kBaseX, kBaseY)); }

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (!FindDialog(dialog) || !rect) return FALSE;
  // Converts each edge in place and on its own, so equal unit widths can differ by a pixel: edges
  // 0 and 1 become 0 and 2, edges 1 and 2 become 2 and 3.
  rect->left = DluX(rect->left);
  rect->right = DluX(rect->right);
  rect->top = DluY(rect->top);
  rect->bottom = DluY(rect->bottom);
  return TRUE;
}

// ---- Message boxes ------------------------------------------------------------------

namespace {

// Answering TRUE to WM_INITDIALOG lets CreateFromTemplate focus the first button. After that, a
// command whose id belongs to one of the box's controls ends the box with that id as the answer.
INT_PTR MessageBoxProc(HWND h, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m != WM_COMMAND) return FALSE;
  int id = LOWORD(w);
  DialogData* d = FindDialog(h);
  if (!d) return FALSE;
  if (GetDlgItem(h, id) && id != kMessageBoxTextId) {
    EndDialog(h, id);
    return TRUE;
  }
  // Escape or the close box: Cancel when there is one; a lone OK closes too.
  if (id == IDCANCEL && (d->mbFlags & MB_TYPEMASK) == MB_OK) {
    EndDialog(h, IDOK);
    return TRUE;
  }
  // Other commands are swallowed, so Escape does nothing in a Yes and No box.
  return TRUE;
}

// Left to right order matters, because the default button flag counts positions in this list. An
// unknown type gets a single OK.
std::vector<std::pair<int, const char*>> ButtonsFor(UINT type) {
  switch (type) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
  }
}

}  // namespace

// Wraps and measures the text, builds a template in pixels from it, runs it as a modal dialog and
// writes the exchange to the transcript. The answer is the id of the chosen button.
int LayerMessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
  std::string body = text ? text : "";
  DialogTemplate t;
  t.name = "MessageBox";
  t.caption = caption ? caption : "Error";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  if (flags & (MB_TOPMOST | MB_SYSTEMMODAL)) t.exStyle |= WS_EX_TOPMOST;
  // Lay the box out in pixels: icon, text lines, a row of buttons.
  constexpr int kMargin = 12;
  constexpr int kIcon = 32;
  constexpr int kButtonW = 75;
  constexpr int kButtonH = 23;
  constexpr int kGap = 6;
  // Long lines wrap at word breaks, as the original wraps within part of the screen.
  const int maxTextW = GetSystemMetrics(SM_CXSCREEN) * 5 / 8;
  std::string laid;
  int textW = 0;
  int lines = 0;
  std::size_t start = 0;
  // The <= lets empty text still produce one line, and text ending in a newline produce a last
  // blank one.
  while (start <= body.size()) {
    std::size_t nl = body.find('\n', start);
    std::string line = body.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // Removes the carriage return of a CR LF pair, which would otherwise be measured and drawn.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string current;
    std::size_t at = 0;
    while (at <= line.size()) {
      std::size_t sp = line.find(' ', at);
      std::string word = line.substr(at, sp == std::string::npos ? std::string::npos : sp - at);
      std::string tryLine = current.empty() ? word : current + " " + word;
      // Breaks before the word that would overflow. A single word wider than the limit is not
      // split: it stands on its own line and widens the box.
      if (!current.empty() && MeasureDialogText(tryLine).cx > maxTextW) {
        laid += current + "\n";
        textW = std::max(textW, static_cast<int>(MeasureDialogText(current).cx));
        ++lines;
        current = word;
      } else {
        current = tryLine;
      }
      if (sp == std::string::npos) break;
      at = sp + 1;
    }
    laid += current;
    textW = std::max(textW, static_cast<int>(MeasureDialogText(current).cx));
    ++lines;
    if (nl == std::string::npos) break;
    laid += "\n";
    start = nl + 1;
  }
  int textH = lines * DialogFontHeight();
  bool icon = (flags & MB_ICONMASK) != 0;
  int textX = kMargin + (icon ? kIcon + kMargin : 0);
  auto buttons = ButtonsFor(flags & MB_TYPEMASK);
  // Three buttons take 3 * 75 + 2 * 6 = 237 pixels, so such a box is at least 237 + 24 = 261 wide
  // however short its text.
  int rowW = static_cast<int>(buttons.size()) * kButtonW + (static_cast<int>(buttons.size()) - 1) * kGap;
  int width = std::max(textX + textW + kMargin, rowW + 2 * kMargin);
  int bodyH = std::max(textH, icon ? kIcon : 0);
  // With an icon and text no taller than it, this is 12 + 32 + 12 + 23 + 12 = 91.
  int height = kMargin + bodyH + kMargin + kButtonH + kMargin;
  t.cx = width;
  t.cy = height;
  if (icon) {
    DialogItem i;
    i.className = "STATIC";
    i.id = 20;
    i.style = SS_ICON;
    // The icon choice travels as the decimal flag value in the control's text.
    i.text = std::to_string(flags & MB_ICONMASK);
    i.x = kMargin;
    i.y = kMargin;
    i.cx = kIcon;
    i.cy = kIcon;
    t.items.push_back(i);
  }
  DialogItem label;
  label.className = "STATIC";
  label.id = kMessageBoxTextId;
  // SS_NOPREFIX shows an ampersand in the message as it is, not as an underline mark.
  label.style = SS_LEFT | SS_NOPREFIX;
  label.text = laid;
  label.x = textX;
  // Centres short text against the icon; when the text is the taller, this is simply the margin.
  label.y = kMargin + (bodyH - textH) / 2;
  label.cx = textW + 1;
  label.cy = textH;
  t.items.push_back(label);
  // The default button flags are steps of 0x100, so MB_DEFBUTTON2 gives 1. A position beyond the
  // last button, such as the third of a Yes and No box, falls back to the first.
  int def = static_cast<int>((flags & MB_DEFMASK) >> 8);
  if (def >= static_cast<int>(buttons.size())) def = 0;
  int bx = (width - rowW) / 2;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    DialogItem b;
    b.className = "BUTTON";
    b.id = buttons[i].first;
    b.text = buttons[i].second;
    b.style = WS_TABSTOP | (static_cast<int>(i) == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    b.x = bx + static_cast<int>(i) * (kButtonW + kGap);
    b.y = height - kMargin - kButtonH;
    b.cx = kButtonW;
    b.cy = kButtonH;
    t.items.push_back(b);
  }
  HWND dlg = CreateFromTemplate(t, TopLevelOf(owner), &MessageBoxProc, 0, true, true, true, flags);
  // Stands as the answer if the box can't be created.
  int answer = DefaultMessageBoxAnswer(flags);
  if (dlg) {
    // Creation left the focus on the first button, and Return presses the focused button, so the
    // default one must be focused here. RunModal then keeps it.
    if (HWND defButton = GetDlgItem(dlg, buttons[static_cast<std::size_t>(def)].first)) SetFocus(defButton);
    answer = static_cast<int>(RunModal(dlg));
    // Zero is no button's id; it means the loop stopped without a choice, for instance on a quit
    // message.
    if (answer == 0) answer = DefaultMessageBoxAnswer(flags);
  }
  TranscriptEvent("messagebox")
      .Field("text", body)
      .Field("caption", t.caption)
      .Field("flags", flags)
      .Field("answer", answer)
      .Write();
  return answer;
}

// Dialogs already destroyed are dropped from the end of the stack. If the innermost one has ended
// but not yet gone, the result is null and not the dialog beneath it.
HWND GetOpenModalDialog() {
  auto& stack = DS().modalStack;
  while (!stack.empty() && !FindDialog(stack.back())) stack.pop_back();
  if (stack.empty()) return HWND();
  HWND top = stack.back();
  DialogData* d = FindDialog(top);
  return d && !d->ended ? top : HWND();
}

// A modal dialog comes first; failing that, the newest modeless one still visible, which passes
// over those hidden by EndDialog.
HWND GetOpenDialog() {
  if (HWND m = GetOpenModalDialog()) return m;
  auto& list = DS().modeless;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (FindDialog(*it) && IsWindowVisible(*it)) return *it;
  }
  return HWND();
}

bool IsMessageBoxWindow(HWND dialog) {
  DialogData* d = FindDialog(dialog);
  return d && d->messageBox;
}

// The id to send to back out of a dialog. A message box goes by its flags; others try Cancel, No
// and OK in turn. IDCANCEL is still useful without a matching control, since PressCommand sends it
// anyway.
int DialogCancelChoice(HWND dialog) {
  DialogData* d = FindDialog(dialog);
  if (d && d->messageBox) return DefaultMessageBoxAnswer(d->mbFlags);
  if (GetDlgItem(dialog, IDCANCEL)) return IDCANCEL;
  if (GetDlgItem(dialog, IDNO)) return IDNO;
  if (GetDlgItem(dialog, IDOK)) return IDOK;
  return IDCANCEL;
}

void AnswerDialog(HWND dialog, int id, const char* text) {
  Window* w = Find(dialog);
  if (!w) return;
  if (text) {
    // Walks in creation order, so the text goes into the first edit control of the template. It is
    // set before the command is sent, so the dialog's procedure reads the new value.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
      ControlData* c = FindControl(*it);
      if (c && c->kind == ControlKind::kEdit) {
        SetWindowTextA(*it, text);
        break;
      }
    }
  }
  PressCommand(dialog, id);
}

bool SelectDialogListLine(HWND dialog, int id, int line) {
  HWND list = GetDlgItem(dialog, id);
  ControlData* c = FindControl(list);
  if (!c || c->kind != ControlKind::kListBox || line < 0 || line >= static_cast<int>(c->items.size())) return false;
  // Notifies the parent just as a mouse click would. In a multiple-selection list this toggles the
  // line, so a second call clears it again.
  SelectLine(list, *c, line, true);
  return true;
}

}  // namespace plat
