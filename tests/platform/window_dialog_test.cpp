// Dialogs and message boxes: scripted answers, modal loops that keep timers
// ticking (also nested), the controls' messages, keyboard navigation, and
// the quit message inside a modal loop.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/system/messagebox.h"
#include "platform/window/dialog.h"
#include "platform/window/inject.h"
#include "platform/window/input.h"
#include "tests/platform/window_fixture.h"

namespace plat {
namespace {

using testing::HeadlessTest;

// Plays modal and modeless dialogs against a scripted headless layer and checks what comes back.
// StartWith restarts the layer with a script, resets the shared globals, and sets up the dialog
// template, a timer window and an owner window. PasswordProc leaves its results in g_record and
// TickProc counts in g_ticks, which the tests read once the dialog call returns. The ControlsTest
// cases have no modal loop, so they send messages straight to the controls or inject input and
// then run Pump to have it handled.
constexpr int kEdit = 1128;
constexpr int kAsk = 1000;
constexpr int kList = 1276;

// The order of the items is the tab order: the edit comes right before the list, and
// KeyboardMovesFocusAndPressesButtons relies on that. The style leaves out WS_VISIBLE, so a
// modeless dialog made from this template stays hidden until ShowWindow.
DialogTemplate PasswordTemplate() {
  DialogTemplate t;
  t.name = "Password";
  t.caption = "Password";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.cx = 167;
  t.cy = 74;
  t.items = {
      {"STATIC", "Enter password", -1, SS_LEFT, 7, 7, 100, 8},
      {"EDIT", "", kEdit, ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 20, 153, 12},
      {"LISTBOX", "", kList, LBS_NOTIFY | LBS_SORT | WS_BORDER | WS_TABSTOP, 7, 36, 60, 30},
      {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 70, 53, 40, 14},
      {"BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 115, 53, 40, 14},
      {"BUTTON", "Ask", kAsk, BS_PUSHBUTTON | WS_TABSTOP, 115, 36, 40, 14},
  };
  return t;
}

// Filled by PasswordProc, which is a plain callback and has no other way to hand results to the
// test.
struct DialogRecord {
  std::string text;
  int askAnswer = 0;
  // Notification codes from the list box, in order of arrival.
  std::vector<WPARAM> listNotes;
};
DialogRecord g_record;

INT_PTR PasswordProc(HWND h, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m != WM_COMMAND) return FALSE;
  switch (LOWORD(w)) {
    // The text has to be read before EndDialog, while the dialog and its edit control are still in
    // use.
    case IDOK: {
      char buf[1024];
      GetDlgItemTextA(h, kEdit, buf, sizeof buf);
      g_record.text = buf;
      EndDialog(h, IDOK);
      return TRUE;
    }
    case IDCANCEL: EndDialog(h, IDCANCEL); return TRUE;
    // MessageBoxA runs its own modal loop inside this WM_COMMAND, so askAnswer is set only after
    // the box has been answered, while the dialog's loop waits further up the stack.
    case kAsk: g_record.askAnswer = MessageBoxA(h, "Sure?", "Warning", MB_YESNO | MB_ICONQUESTION); return TRUE;
    case kList: g_record.listNotes.push_back(HIWORD(w)); return TRUE;
    default: return FALSE;
  }
}

int g_ticks = 0;
// Ticks are counted only when some loop dispatches WM_TIMER to this window. During a modal call
// that can only be the modal loop, which must therefore serve windows other than its own.
LRESULT TickProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_TIMER) {
    ++g_ticks;
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

class DialogTest : public HeadlessTest {
 protected:
  // Start replaces the layer that SetUp made, so it comes first; the template, classes, windows
  // and timer below belong to the new one.
  void StartWith(const std::string& script) {
    HeadlessOptions o;
    o.scriptText = script;
    Start(o);
    g_record = DialogRecord{};
    g_ticks = 0;
    RegisterDialogTemplate(101, PasswordTemplate());
    WNDCLASSA wc;
    wc.lpfnWndProc = &TickProc;
    wc.lpszClassName = "KST_TIMER_CLASS";
    RegisterClassA(&wc);
    // A separate window takes the timer, so disabling the owner view_ during a modal call has no
    // bearing on the ticks.
    timer_ = CreateWindowExA(0, "KST_TIMER_CLASS", "", 0, 0, 0, 0, 0, HWND(), HMENU(), HINSTANCE(), nullptr);
    SetTimer(timer_, 1, 100, nullptr);
    RegisterRecordingClass("VIEW");
    view_ = Make("VIEW", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, HWND(), 0, "KST");
  }
  HWND timer_, view_;
};

TEST_F(DialogTest, ScriptAnswersWithTextAndTimersKeepTicking) {
  StartWith("wait 1000\nanswer OK secret\n");
  DWORD start = Now();
  EXPECT_EQ(DialogBoxParamA(HINSTANCE(), 101, view_, &PasswordProc, 0), IDOK);
  EXPECT_EQ(g_record.text, "secret");
  EXPECT_GE(Now() - start, 1000u);
  // A 100 ms timer over a 1000 ms wait gives about ten ticks; one either way is allowed for the
  // edges of the wait.
  EXPECT_GE(g_ticks, 9);
  EXPECT_LE(g_ticks, 11);
  std::vector<std::string> lines = LinesWith("\"event\":\"dialog\"");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"template\":\"Password\",\"answer\":1"), std::string::npos);
  EXPECT_TRUE(IsWindowEnabled(view_));  // the owner is enabled again
}

TEST_F(DialogTest, NestedMessageBoxInsideADialogKeepsTheTimerTicking) {
  // After 200 ms the script presses Ask, which opens the box from within PasswordProc; 300 ms
  // later YES closes the box, and after another 200 ms CANCEL closes the dialog. That is 700 ms in
  // all, enough for at least six ticks of 100 ms.
  StartWith("wait 200\npress 1000\nwait 300\nanswer YES\nwait 200\nanswer CANCEL\n");
  EXPECT_EQ(DialogBoxParamA(HINSTANCE(), 101, view_, &PasswordProc, 0), IDCANCEL);
  EXPECT_EQ(g_record.askAnswer, IDYES);
  EXPECT_GE(g_ticks, 6);
  std::vector<std::string> boxes = LinesWith("\"event\":\"messagebox\"");
  ASSERT_EQ(boxes.size(), 1u);
  // Flags 36 is MB_YESNO (4) plus MB_ICONQUESTION (32), and answer 6 is IDYES.
  EXPECT_NE(boxes[0].find("\"text\":\"Sure?\",\"caption\":\"Warning\",\"flags\":36,\"answer\":6"), std::string::npos);
  // The message box came and went before the dialog ended.
  std::size_t box = 0, dialog = 0;
  // Both indexes start at 0, so if the dialog line were missing the strict comparison below would
  // fail rather than pass by accident.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].find("\"event\":\"messagebox\"") != std::string::npos) box = i;
    if (lines_[i].find("\"event\":\"dialog\"") != std::string::npos) dialog = i;
  }
  EXPECT_LT(box, dialog);
}

TEST_F(DialogTest, AnAnswerWaitsForTheNextDialogToOpen) {
  StartWith("answer NO\n");
  // Time alone must not use up an answer: even 5000 ms later it is still held for the first box
  // that opens.
  backend_->Clock().Advance(5000);
  MSG m;
  PeekMessageA(&m, HWND(), 0, 0, PM_NOREMOVE);  // the script runs, but nothing is open yet
  EXPECT_FALSE(backend_->ScriptDone());
  EXPECT_EQ(MessageBoxA(view_, "Connect?", "", MB_YESNO), IDNO);
  EXPECT_TRUE(backend_->ScriptDone());
}

TEST_F(DialogTest, OpenAfterTheScriptEndedGetsTheCancelChoice) {
  StartWith("");
  // MB_YESNO has no Cancel button, so No stands in for it; a box with only OK gives IDOK, and one
  // with a real Cancel gives IDCANCEL.
  EXPECT_EQ(MessageBoxA(view_, "a", "b", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(view_, "a", "b", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(view_, "a", "b", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(DialogBoxParamA(HINSTANCE(), 101, view_, &PasswordProc, 0), IDCANCEL);
}

TEST_F(DialogTest, UnknownTemplateAnswersMinusOne) {
  StartWith("");
  // StartWith registers only template 101, so 999 is not found and the call fails without entering
  // a modal loop.
  EXPECT_EQ(DialogBoxParamA(HINSTANCE(), 999, view_, &PasswordProc, 0), -1);
}

TEST_F(DialogTest, QuitInsideAModalLoopEndsItAndIsPostedAgain) {
  StartWith("wait 300\nquit\n");
  // The modal loop takes the WM_QUIT itself. Unless it posted the quit again, the outer
  // GetMessageA would not learn that the program should end.
  DialogBoxParamA(HINSTANCE(), 101, view_, &PasswordProc, 0);
  MSG m;
  EXPECT_EQ(GetMessageA(&m, HWND(), 0, 0), 0);
  EXPECT_EQ(m.message, WM_QUIT);
}

// Opens the dialog modeless so a test can drive its controls directly.
class ControlsTest : public DialogTest {
 protected:
  // The ASSERT stops a test from running with null control handles, because a fatal failure in
  // SetUp skips the test body.
  void SetUp() override {
    DialogTest::SetUp();
    StartWith("");
    dlg_ = CreateDialogParamA(HINSTANCE(), 101, view_, &PasswordProc, 0);
    ASSERT_TRUE(dlg_);
    edit_ = GetDlgItem(dlg_, kEdit);
    list_ = GetDlgItem(dlg_, kList);
  }
  // IsDialogMessageA gets each message first, as it turns Tab and Enter into focus moves and
  // button presses. When it returns true the message has already been handled, and dispatching it
  // again would process it twice.
  void Pump() {
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
      if (!IsDialogMessageA(dlg_, &m)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
    }
  }
  std::string EditText() {
    char buf[256];
    GetWindowTextA(edit_, buf, sizeof buf);
    return buf;
  }
  HWND dlg_, edit_, list_;
};

TEST_F(ControlsTest, ModelessDialogIsCreatedHiddenAndRecorded) {
  EXPECT_FALSE(IsWindowVisible(dlg_));
  std::vector<std::string> lines = LinesWith("\"event\":\"dialog\"");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"modeless\":true"), std::string::npos);
  // A modeless dialog must not count as the open modal one.
  EXPECT_TRUE(GetOpenModalDialog() == HWND());
}

TEST_F(ControlsTest, EditKeepsItsLimitAndMasksNothingInItsText) {
  ShowWindow(dlg_, SW_SHOW);
  SetFocus(edit_);
  // The limit holds for typing and for EM_REPLACESEL alike: seven typed characters leave "abcde",
  // and nine replaced ones leave "xyzxy".
  SendMessageA(edit_, EM_LIMITTEXT, 5, 0);
  for (char c : std::string("abcdefg")) InjectChar(static_cast<unsigned char>(c));
  Pump();
  EXPECT_EQ(EditText(), "abcde");
  EXPECT_EQ(SendMessageA(edit_, EM_GETPASSWORDCHAR, 0, 0), '*');
  // Backspace at the end turns "abcde" into "abcd"; Home followed by Delete then removes the "a",
  // leaving "bcd".
  InjectChar(8);
  InjectKey(VK_HOME, true);
  InjectKey(VK_HOME, false);
  InjectKey(VK_DELETE, true);
  InjectKey(VK_DELETE, false);
  Pump();
  EXPECT_EQ(EditText(), "bcd");
  // The range 0 to -1 selects the whole text, so the replacement below starts from an empty edit.
  SendMessageA(edit_, EM_SETSEL, 0, -1);
  SendMessageA(edit_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("xyzxyzxyz"));
  EXPECT_EQ(EditText(), "xyzxy");
}

TEST_F(ControlsTest, KeyboardMovesFocusAndPressesButtons) {
  ShowWindow(dlg_, SW_SHOW);
  SetFocus(edit_);
  InjectKey(VK_TAB, true);
  InjectKey(VK_TAB, false);
  Pump();
  EXPECT_EQ(GetFocus(), list_);
  // All four events are queued before Pump runs, so the Tab has to be judged with Shift as it
  // stood at that point in the queue, not as it stands after the release.
  InjectKey(VK_SHIFT, true);
  InjectKey(VK_TAB, true);
  InjectKey(VK_TAB, false);
  InjectKey(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(GetFocus(), edit_);
  SetWindowTextA(edit_, "pw");
  InjectKey(VK_RETURN, true);  // the default button: OK
  Pump();
  EXPECT_EQ(g_record.text, "pw");
  EXPECT_FALSE(IsWindowVisible(dlg_));  // EndDialog hides a modeless dialog
}

TEST_F(ControlsTest, ListBoxAnswersItsMessages) {
  auto add = [&](const char* s) { return SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s)); };
  // Each add returns the index where the line landed: "Apple" goes in front of "pear", then "fig"
  // goes between them, which leaves "pear" at index 2.
  EXPECT_EQ(add("pear"), 0);
  EXPECT_EQ(add("Apple"), 0);  // sorted without regard to case
  EXPECT_EQ(add("fig"), 1);
  EXPECT_EQ(SendMessageA(list_, LB_GETCOUNT, 0, 0), 3);
  char buf[32];
  // LB_GETTEXT returns the length without the terminating zero, so "pear" gives 4.
  EXPECT_EQ(SendMessageA(list_, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(buf)), 4);
  EXPECT_STREQ(buf, "pear");
  EXPECT_EQ(SendMessageA(list_, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(buf)), LB_ERR);
  EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(list_, LB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(SendMessageA(list_, LB_GETSEL, 1, 0), 1);
  EXPECT_EQ(SendMessageA(list_, LB_GETSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageA(list_, LB_GETSEL, 7, 0), LB_ERR);
  // A start index of -1 searches from the top; "FIG" finds "fig" because case is ignored.
  EXPECT_EQ(SendMessageA(list_, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("FIG")), 1);
  // The return value is the number of lines left, not the index that was removed.
  EXPECT_EQ(SendMessageA(list_, LB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 0);  // the selection moved up with its line
  EXPECT_EQ(SendMessageA(list_, LB_DELETESTRING, 5, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(list_, LB_RESETCONTENT, 0, 0), LB_OKAY);
  EXPECT_EQ(SendMessageA(list_, LB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(g_record.listNotes.empty());  // messages do not notify
}

TEST_F(ControlsTest, ScriptSelectNotifiesLikeAClick) {
  ShowWindow(dlg_, SW_SHOW);
  SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
  SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
  // Index 1 is the last of the two lines. Index 2 is refused and must leave both the selection and
  // the notifications alone, so exactly one LBN_SELCHANGE is recorded.
  EXPECT_TRUE(SelectDialogListLine(dlg_, kList, 1));
  EXPECT_FALSE(SelectDialogListLine(dlg_, kList, 2));
  EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(g_record.listNotes, (std::vector<WPARAM>{LBN_SELCHANGE}));
}

}  // namespace
}  // namespace plat
