// Drawing the dialog manager's controls with platform/gdi.

#include "platform/window/dialog_internal.h"

namespace plat::detail {

SIZE MeasureDialogText(const std::string& text) { return SIZE{static_cast<LONG>(text.size() * 6), 13}; }
int DialogFontHeight() { return 13; }
HFONT DialogFont() { return HFONT(); }
void PaintControl(HWND, HDC, const ControlData&, const RECT&) {}
void PaintDialogBackground(HWND, HDC, const RECT&, const DialogData&) {}

}  // namespace plat::detail
