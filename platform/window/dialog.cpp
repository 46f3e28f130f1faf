// Dialogs and message boxes.

#include "platform/window/dialog.h"

#include "platform/system/messagebox.h"
#include "platform/window/window_internal.h"

namespace plat {
namespace detail {
void EnsureSystemClasses() {}
void ResetDialogs() {}
}  // namespace detail

int LayerMessageBox(HWND, const char*, const char*, UINT flags) { return DefaultMessageBoxAnswer(flags); }
HWND GetOpenModalDialog() { return HWND(); }
HWND GetOpenDialog() { return HWND(); }
bool IsMessageBoxWindow(HWND) { return false; }
int DialogCancelChoice(HWND) { return 2; }
void AnswerDialog(HWND, int, const char*) {}
bool SelectDialogListLine(HWND, int, int) { return false; }
HWND GetDlgItem(HWND, int) { return HWND(); }

}  // namespace plat
