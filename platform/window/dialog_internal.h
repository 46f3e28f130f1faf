#pragma once
// The dialog manager's own state: dialogs and the controls it draws.

#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/window_internal.h"

namespace plat::detail {

enum class ControlKind { kStatic, kEdit, kListBox, kButton };

struct ControlData {
  ControlKind kind = ControlKind::kStatic;
  // edit
  std::string text;
  int caret = 0;
  int anchor = 0;  // selection is [min(anchor, caret), max(...))
  int limit = 0x7FFFFFFE;
  char passwordChar = 0;
  int scrollX = 0;  // first character shown
  // list box
  std::vector<std::string> items;
  std::vector<LPARAM> itemData;
  std::vector<bool> selected;
  int current = -1;
  int top = 0;
  // button
  bool pressed = false;
  bool isDefault = false;
  bool border = false;  // drawn inside the client area (the frame is not composed)
  HFONT font;
};

struct DialogData {
  DialogTemplate tmpl;
  DLGPROC proc = nullptr;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  HWND owner;
  bool messageBox = false;
  UINT mbFlags = 0;
  HWND lastFocus;
  int defId = IDOK_DEFAULT;
  HFONT font;
  static constexpr int IDOK_DEFAULT = 1;
};

ControlData* FindControl(HWND h);
DialogData* FindDialog(HWND h);

// Pixel size of text in the dialog font (one line).
SIZE MeasureDialogText(const std::string& text);
int DialogFontHeight();
HFONT DialogFont();
// Paints a control or a dialog's background into its window (platform/gdi).
void PaintControl(HWND hwnd, HDC dc, const ControlData& c, const RECT& client);
void PaintDialogBackground(HWND hwnd, HDC dc, const RECT& client, const DialogData& d);

}  // namespace plat::detail
