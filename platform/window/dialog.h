#pragma once
// Dialogs from templates defined in code, their controls (static text,
// single-line edit, list box, push buttons), modal and modeless, and the
// message box the layer draws. Every modal loop here keeps dispatching
// every window's messages, timers included, so the engine's event queue
// keeps ticking while a dialog is up.

#include <string>
#include <vector>

#include "platform/window/window.h"

namespace plat {

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// ---- Templates -------------------------------------------------------------------
// Positions and sizes are in dialog units of the template's font (8-point
// "MS Sans Serif": a horizontal unit is a quarter of 6 pixels, a vertical one
// an eighth of 13).
struct DialogItem {
  std::string className;  // "STATIC", "EDIT", "LISTBOX", "BUTTON"
  std::string text;
  int id = -1;
  DWORD style = 0;  // WS_CHILD | WS_VISIBLE are added
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  DWORD exStyle = 0;
};

struct DialogTemplate {
  std::string name;  // for the transcript ("Password")
  std::string caption;
  DWORD style = 0;  // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME usually
  DWORD exStyle = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  std::string fontName = "MS Sans Serif";
  int pointSize = 8;
  std::vector<DialogItem> items;
};

// Templates the program carries, by resource id (what a dialog resource of
// the original was).
void RegisterDialogTemplate(WORD id, DialogTemplate tmpl);
const DialogTemplate* FindDialogTemplate(WORD id);

// Dialog styles.
inline constexpr DWORD DS_ABSALIGN = 0x01;
inline constexpr DWORD DS_SYSMODAL = 0x02;
inline constexpr DWORD DS_3DLOOK = 0x04;
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_SETFOREGROUND = 0x200;
inline constexpr DWORD DS_CENTER = 0x800;

// Runs the dialog modally: its owner is disabled while it runs; answers the
// value given to EndDialog, or -1 when the template is unknown or the dialog
// cannot be made. A WM_QUIT ends the loop (answer IDCANCEL-like 0) and is
// posted again for the loop outside.
INT_PTR DialogBoxParamA(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc,
                                LPARAM param);
// A modeless dialog; the caller pumps messages (IsDialogMessageA) and
// destroys it.
HWND CreateDialogParamA(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParamA(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc,
                                LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
// Keyboard handling of a dialog: Tab moves the focus, Return presses the
// default button, Escape sends IDCANCEL. Answers whether it took the message
// (dispatching it itself).
BOOL IsDialogMessageA(HWND dialog, MSG* msg);
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
BOOL SetDlgItemTextA(HWND dialog, int id, const char* text);
UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
LONG GetDialogBaseUnits();  // MAKELONG(6, 13) for the dialog font
BOOL MapDialogRect(HWND dialog, RECT* rect);

// ---- Control styles, messages and notifications -------------------------------------
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_NOPREFIX = 0x0080;

inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_UPPERCASE = 0x0008;
inline constexpr DWORD ES_LOWERCASE = 0x0010;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;

inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
inline constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
inline constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_MAXTEXT = 0x0501;

inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr WORD BN_CLICKED = 0;
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;

inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_MULTIPLESEL = 0x0008;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
inline constexpr DWORD LBS_STANDARD = 0x00A00003;  // notify, sort, scroll bar, border

inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETSEL = 0x0185;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETSEL = 0x0187;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_SELECTSTRING = 0x018C;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_FINDSTRING = 0x018F;
inline constexpr UINT LB_GETSELCOUNT = 0x0190;
inline constexpr UINT LB_GETSELITEMS = 0x0191;
inline constexpr UINT LB_SETTOPINDEX = 0x0197;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr LRESULT LB_OKAY = 0;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr LRESULT LB_ERRSPACE = -2;
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;
inline constexpr WORD LBN_SELCANCEL = 3;
inline constexpr WORD LBN_SETFOCUS = 4;
inline constexpr WORD LBN_KILLFOCUS = 5;

inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

// ---- Message boxes ------------------------------------------------------------------
// The message box the layer draws (installed as plat::MessageBoxA's
// handler): the text, an icon for the icon flag and the buttons of the type
// flag, modal over its owner, topmost; answers the button's id. Recorded in
// the transcript ("messagebox").
int LayerMessageBox(HWND owner, const char* text, const char* caption, UINT flags);

// ---- For the headless back end and tests (not calls of the original) -----------------
// The innermost modal dialog or message box still open, or null.
HWND GetOpenModalDialog();
// The modal one, else the newest visible modeless dialog.
HWND GetOpenDialog();
bool IsMessageBoxWindow(HWND dialog);
// The id a dialog is answered with when nobody answers: IDCANCEL when it
// has that button, else IDNO, else IDOK.
int DialogCancelChoice(HWND dialog);
// Puts `text` (when given) into the dialog's first edit field, then presses
// the control `id` (WM_COMMAND BN_CLICKED as a click does).
void AnswerDialog(HWND dialog, int id, const char* text);
// Selects a line of a list box of the dialog, notifying it as a click does.
bool SelectDialogListLine(HWND dialog, int id, int line);

}  // namespace plat
