/*
 * Answers message boxes and beeps through replaceable handlers and keeps a record of both. A box
 * goes to the installed handler, or without one to the queue of scripted answers, and then to the
 * fixed answer for its button set. Handlers, queue and records share one process-wide state
 * without a lock, so calls from several threads must be kept apart by the caller.
 */
#include "platform/system/messagebox.h"

#include <deque>

namespace plat {
namespace {

struct State {
  MessageBoxHandler handler;
  std::vector<MessageBoxRecord> records;
  std::deque<int> answers;
  BeepHandler beepHandler;
  std::vector<UINT> beeps;
};

State& S() {
  static State s;
  return s;
}

}  // namespace

int DefaultMessageBoxAnswer(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    // Type values outside the known sets are treated as a plain OK box, here and in
    // IsMessageBoxAnswerValid.
    default: return IDOK;
  }
}

bool IsMessageBoxAnswerValid(UINT flags, int answer) {
  switch (flags & MB_TYPEMASK) {
    case MB_OK: return answer == IDOK;
    case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
    case MB_ABORTRETRYIGNORE: return answer == IDABORT || answer == IDRETRY || answer == IDIGNORE;
    case MB_YESNOCANCEL: return answer == IDYES || answer == IDNO || answer == IDCANCEL;
    case MB_YESNO: return answer == IDYES || answer == IDNO;
    case MB_RETRYCANCEL: return answer == IDRETRY || answer == IDCANCEL;
    default: return answer == IDOK;
  }
}

// The queued answer is returned unchecked: IDYES queued for an OK/Cancel box comes back as IDYES.
// IsMessageBoxAnswerValid can test it beforehand.
int QueuedMessageBoxAnswer(HWND, const char*, const char*, UINT flags) {
  auto& s = S();
  if (s.answers.empty()) return DefaultMessageBoxAnswer(flags);
  int answer = s.answers.front();
  s.answers.pop_front();
  return answer;
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT flags) {
  auto& s = S();
  // A null caption shows as the system's "Error".
  const char* shownCaption = caption ? caption : "Error";
  const char* shownText = text ? text : "";
  // Copy the handler: it may replace itself while the box is up.
  MessageBoxHandler handler = s.handler;
  int answer = handler ? handler(owner, shownText, shownCaption, flags)
                       : QueuedMessageBoxAnswer(owner, shownText, shownCaption, flags);
  // Recorded after the handler returns, since the answer is part of the record. A box opened from
  // inside a handler therefore stands before the outer one.
  s.records.push_back(MessageBoxRecord{shownText, shownCaption, flags, answer});
  return answer;
}

void SetMessageBoxHandler(MessageBoxHandler handler) { S().handler = std::move(handler); }

// This is the live list, not a copy: later boxes add to it, and references to its elements do not
// survive that.
const std::vector<MessageBoxRecord>& RecordedMessageBoxes() { return S().records; }

void ClearRecordedMessageBoxes() { S().records.clear(); }

void QueueMessageBoxAnswer(int answer) { S().answers.push_back(answer); }

void ClearMessageBoxAnswers() { S().answers.clear(); }

void MessageBeep(UINT type) {
  auto& s = S();
  // Recorded before the handler runs, so nested beeps stay in the order they were asked for.
  s.beeps.push_back(type);
  BeepHandler handler = s.beepHandler;
  if (handler) handler(type);
}

void SetBeepHandler(BeepHandler handler) { S().beepHandler = std::move(handler); }

const std::vector<UINT>& RecordedBeeps() { return S().beeps; }

void ClearRecordedBeeps() { S().beeps.clear(); }

}  // namespace plat
