#pragma once
// Message boxes and beeps. The engine's user-visible reports are message
// boxes. A handler shows them: the window layer installs the desktop one and
// the scripted headless one. Every call is recorded (text, caption, flags and
// the answer given) whichever handler answers it. Without a handler the
// answer comes from a queue of scripted answers, else it is the box's cancel
// choice (Cancel, else No, else OK).

#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace plat {

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;

inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0;

inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_DEFMASK = 0x00000F00;

inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;
inline constexpr UINT MB_TOPMOST = 0x00040000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// A null text shows as empty and a null caption as "Error", as on the
// desktop system; the handler and the record see those.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT flags);

using MessageBoxHandler = std::function<int(HWND, const char*, const char*, UINT)>;
// An empty handler restores the default (QueuedMessageBoxAnswer).
void SetMessageBoxHandler(MessageBoxHandler handler);

// The answer a box gives when dismissed without a choice: Cancel when it has
// that button, else No, else Abort (Abort/Retry/Ignore), else OK. Handlers
// may use it for unscripted boxes.
int DefaultMessageBoxAnswer(UINT flags);
// The default handler: the next queued answer, else DefaultMessageBoxAnswer.
// A scripted handler may fall back on it.
int QueuedMessageBoxAnswer(HWND owner, const char* text, const char* caption, UINT flags);
// True when the answer is one of the box type's buttons.
bool IsMessageBoxAnswerValid(UINT flags, int answer);

struct MessageBoxRecord {
  std::string text;
  std::string caption;
  UINT flags = 0;
  int answer = 0;
};
// Every box shown through the default handler, in order.
const std::vector<MessageBoxRecord>& RecordedMessageBoxes();
void ClearRecordedMessageBoxes();
// Answers for the next boxes that reach the default handler, used in order.
void QueueMessageBoxAnswer(int answer);
void ClearMessageBoxAnswers();

// Beeps are recorded (type, as passed) and, on the desktop, sounded by a
// handler the window layer installs.
void MessageBeep(UINT type);
using BeepHandler = std::function<void(UINT)>;
void SetBeepHandler(BeepHandler handler);
const std::vector<UINT>& RecordedBeeps();
void ClearRecordedBeeps();

}  // namespace plat
