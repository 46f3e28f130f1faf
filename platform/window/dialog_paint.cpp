// Drawing the dialog manager's controls with platform/gdi, in the classic
// look: grey faces, bevelled buttons, sunken white fields.

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/window/dialog_internal.h"
#include "platform/window/display.h"
#include "platform/window/input.h"
#include "platform/window/scrollbar_internal.h"

namespace plat::detail {
namespace {

// Paints one control or dialog background at a time into a device context the caller supplies,
// branching on the control's kind and reading its state without changing it. Window text, style,
// enabled state and focus are queried from the window itself; edit text, list lines, selection and
// scroll position come from the control data. One lazily built font, its line height and a memory
// context for measuring are shared by every function that sizes or places text, and the public
// ones set them up before use.
struct FontCache {
  HFONT font;
  int height = 13;
  HDC measure;
};

FontCache& FC() {
  static FontCache f;
  return f;
}

// Cheap to call before each use: it returns at once while the cached font is still a live object.
// If the font has been deleted elsewhere, the font and its measuring context are built anew.
void EnsureFont() {
  FontCache& f = FC();
  if (f.font && GetObjectType(f.font) != 0) return;
  // 8-point "MS Sans Serif" is not on this system; Liberation Sans stands in.
  f.font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Liberation Sans");
  if (f.measure) DeleteDC(f.measure);
  // The measuring context keeps the font selected for its whole life, so text can be measured with
  // no window or paint in progress. If the metrics call fails, the previous height stays, 13 at
  // first.
  f.measure = CreateCompatibleDC(HDC());
  SelectObject(f.measure, f.font);
  TEXTMETRICA tm;
  if (GetTextMetricsA(f.measure, &tm) && tm.tmHeight > 0) f.height = tm.tmHeight;
}

void Fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Draws a two-pixel edge, which is why bordered fields inset their contents by 2. Order matters at
// the corners: the strips overlap and the later, light ones win at the bottom left and top right.
void Sunken(HDC dc, const RECT& r) {
  // The classic field edge: grey and black above and left, white and light grey below and right.
  Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, GetSysColor(COLOR_BTNSHADOW));
  Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, GetSysColor(COLOR_BTNSHADOW));
  Fill(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.top + 2}, GetSysColor(COLOR_3DDKSHADOW));
  Fill(dc, RECT{r.left + 1, r.top + 1, r.left + 2, r.bottom - 1}, GetSysColor(COLOR_3DDKSHADOW));
  Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
  Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
  Fill(dc, RECT{r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, GetSysColor(COLOR_3DLIGHT));
  Fill(dc, RECT{r.right - 2, r.top + 1, r.right - 1, r.bottom - 1}, GetSysColor(COLOR_3DLIGHT));
}

// Text without the '&' marks of access keys ("&&" is one '&').
std::string Label(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Skipping the mark and copying what follows handles both cases: "&Yes" gives "Yes" and "A&&B"
    // gives "A&B". A lone '&' at the very end has nothing after it and is kept.
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

void Text(HDC dc, int x, int y, const std::string& s, COLORREF colour) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, s.c_str(), static_cast<int>(s.size()));
}

// Splits at '\n' and drops one '\r' before it. Empty lines are kept, so "a\n\nb" gives three
// entries and an empty string gives one.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = s.find('\n', start);
    std::string line = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

void DrawIcon(HDC dc, const RECT& r, int kind) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  COLORREF face = kind == 0x10 ? RGB(255, 0, 0) : kind == 0x30 ? RGB(255, 255, 0) : RGB(255, 255, 255);
  HBRUSH brush = CreateSolidBrush(face);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  const char* mark = kind == 0x10 ? "X" : kind == 0x20 ? "?" : kind == 0x30 ? "!" : "i";
  if (kind == 0x30) {
    POINT tri[3] = {{(r.left + r.right) / 2, r.top + 1}, {r.right - 1, r.bottom - 2}, {r.left + 1, r.bottom - 2}};
    Polygon(dc, tri, 3);
  } else {
    Ellipse(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
  }
  // The old objects go back first, because GDI objects must not be deleted while selected into a
  // context.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
  SIZE sz;
  GetTextExtentPoint32A(dc, mark, 1, &sz);
  Text(dc, (r.left + r.right - sz.cx) / 2, (r.top + r.bottom - sz.cy) / 2, mark,
       kind == 0x10 ? RGB(255, 255, 255) : kind == 0x30 ? RGB(0, 0, 0) : RGB(0, 0, 255));
}

}  // namespace

SIZE MeasureDialogText(const std::string& text) {
  EnsureFont();
  // Empty text keeps this default, zero width and a full line's height.
  SIZE s{0, FC().height};
  if (!text.empty()) GetTextExtentPoint32A(FC().measure, text.c_str(), static_cast<int>(text.size()), &s);
  return s;
}

int DialogFontHeight() {
  EnsureFont();
  return FC().height;
}

// The cache keeps ownership of the handle; callers select it but do not delete it.
HFONT DialogFont() {
  EnsureFont();
  return FC().font;
}

void PaintDialogBackground(HWND, HDC dc, const RECT& client, const DialogData&) {
  if (dc) Fill(dc, client, GetSysColor(COLOR_BTNFACE));
}

void PaintControl(HWND hwnd, HDC dc, const ControlData& c, const RECT& client) {
  HFONT font = c.font ? c.font : DialogFont();
  HGDIOBJ oldFont = SelectObject(dc, font);
  bool enabled = IsWindowEnabled(hwnd) != 0;
  bool focused = GetFocus() == hwnd;
  int h = DialogFontHeight();
  char title[512];
  GetWindowTextA(hwnd, title, sizeof title);
  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  switch (c.kind) {
    case ControlKind::kStatic: {
      Fill(dc, client, GetSysColor(COLOR_BTNFACE));
      if ((style & 0x0F) == SS_ICON) {
        // An icon control carries its kind as decimal text: "48" parses to 0x30 and draws the
        // yellow triangle with "!".
        DrawIcon(dc, client, std::atoi(title));
        break;
      }
      int y = 0;
      for (const std::string& line : Lines(title)) {
        std::string s = (style & SS_NOPREFIX) ? line : Label(line);
        SIZE sz = MeasureDialogText(s);
        // The low four style bits are compared as one value, not as flags. With a client width of
        // 100 and text 40 wide, centred text starts at 30 and right-aligned text at 60.
        int x = (style & 0x0F) == SS_CENTER ? (client.right - sz.cx) / 2 : (style & 0x0F) == SS_RIGHT ? client.right - sz.cx : 0;
        Text(dc, x, y, s, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        y += h;
      }
      break;
    }
    case ControlKind::kButton: {
      RECT r = client;
      Fill(dc, r, GetSysColor(COLOR_BTNFACE));
      bool def = c.isDefault || focused;
      if (def) {
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        FrameRect(dc, &r, black);
        DeleteObject(black);
        // The bevel moves in by one pixel to leave the black frame visible. The label is still
        // centred on the full client area, so it does not shift when focus comes or goes.
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
      }
      DrawBevel(dc, r, c.pressed);
      std::string s = Label(title);
      SIZE sz = MeasureDialogText(s);
      int shift = c.pressed ? 1 : 0;
      int x = (client.right - sz.cx) / 2 + shift;
      int y = (client.bottom - sz.cy) / 2 + shift;
      // A light copy one pixel down and right, drawn before the grey text, gives the disabled
      // label its engraved look.
      if (!enabled) Text(dc, x + 1, y + 1, s, GetSysColor(COLOR_BTNHIGHLIGHT));
      Text(dc, x, y, s, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
      if (focused) {
        RECT f{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
        HBRUSH grey = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        FrameRect(dc, &f, grey);
        DeleteObject(grey);
      }
      break;
    }
    case ControlKind::kEdit: {
      bool readOnly = (style & ES_READONLY) != 0;
      Fill(dc, client, GetSysColor(enabled && !readOnly ? COLOR_WINDOW : COLOR_BTNFACE));
      if (c.border) Sunken(dc, client);
      int inset = c.border ? 2 : 0;
      int start = std::clamp(c.scrollX, 0, static_cast<int>(c.text.size()));
      // The mask has the same length as the real text, so scroll, caret and anchor indexes fit
      // either string.
      std::string shown = c.passwordChar ? std::string(c.text.size(), c.passwordChar) : c.text;
      int y = std::max((client.bottom - h) / 2, 0);
      int x = inset + 2;
      // The selection is half open and may run backwards: anchor 5 with caret 2 highlights
      // characters 2, 3 and 4. It shows only while the field has focus.
      int a = std::min(c.anchor, c.caret);
      int b = std::max(c.anchor, c.caret);
      // Set after the border is drawn, so text cannot spill over the edge.
      IntersectClipRect(dc, inset, inset, client.right - inset, client.bottom - inset);
      for (int i = start; i < static_cast<int>(shown.size()); ++i) {
        // Characters are measured and drawn singly so each can have its own colours and
        // background.
        std::string ch(1, shown[static_cast<std::size_t>(i)]);
        SIZE sz = MeasureDialogText(ch);
        bool sel = focused && i >= a && i < b;
        if (sel) Fill(dc, RECT{x, y, x + sz.cx, y + h}, GetSysColor(COLOR_HIGHLIGHT));
        Text(dc, x, y, ch,
             GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        x += sz.cx;
        if (x > client.right) break;
      }
      break;
    }
    case ControlKind::kListBox: {
      Fill(dc, client, GetSysColor(COLOR_WINDOW));
      int inset = c.border ? 2 : 0;
      IntersectClipRect(dc, inset, inset, client.right - inset, client.bottom - inset);
      int y = inset;
      // Starts at the first visible line and stops below the client area; a partly visible last
      // row is drawn and clipped.
      for (int i = std::max(c.top, 0); i < static_cast<int>(c.items.size()) && y < client.bottom; ++i, y += h) {
        // Relies on the selection flags having one entry for each item.
        bool sel = c.selected[static_cast<std::size_t>(i)];
        if (sel) Fill(dc, RECT{inset, y, client.right - inset, y + h}, GetSysColor(COLOR_HIGHLIGHT));
        Text(dc, inset + 2, y, c.items[static_cast<std::size_t>(i)],
             GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        if (focused && i == c.current) {
          RECT f{inset, y, client.right - inset, y + h};
          HBRUSH grey = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
          FrameRect(dc, &f, grey);
          DeleteObject(grey);
        }
      }
      // A null region lifts the clip, which would otherwise cut off the border drawn next.
      SelectClipRgn(dc, HRGN());
      if (c.border) Sunken(dc, client);
      break;
    }
  }
  SelectObject(dc, oldFont);
}

}  // namespace plat::detail
