/*
 * Runs the program without a screen: a script supplies the input, and a virtual clock jumps ahead
 * instead of sleeping. Create reads the script and opens the transcript, Start installs the clock
 * and the fonts, and Stop takes the clock out again and closes the transcript. In between, Pump
 * runs the script lines that are due, and Wait sets the clock to the next moment at which
 * something can happen. The two share the index of the next line, its due time and the limit flag,
 * and both check the time limit.
 */
#include "platform/headless/headless_backend.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "platform/gdi/gdi.h"
#include "platform/headless/png_writer.h"
#include "platform/headless/transcript.h"
#include "platform/system/environment.h"
#include "platform/window/dialog.h"
#include "platform/window/inject.h"
#include "platform/window/input.h"
#include "platform/window/window_internal.h"

namespace plat {
namespace {

// After the limit the program is asked to quit again and again; this long
// after it, the process is ended.
constexpr DWORD kGraceAfterLimit = 60000;
constexpr DWORD kCancelRetryMs = 100;
constexpr const char* kLiberationFolder = "/usr/share/fonts/truetype/liberation";

// The signed difference keeps this right when the 32-bit clock wraps: due 5 and now 0xFFFFFFF0
// differ by 21, so the time has not come. The two must lie less than 2^31 ms apart.
bool Due(DWORD due, DWORD now) { return static_cast<std::int32_t>(due - now) <= 0; }

bool ParseUnsigned(const std::string& s, unsigned long long max, unsigned long long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // Base 0 also accepts 0x for hex and a leading 0 for octal, so 010 is 8. The minus sign is
  // tested below because strtoull would take it and wrap the value.
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (!end || *end || v > max || s[0] == '-') return false;
  *out = v;
  return true;
}

void Warn(int line, const char* what) { std::fprintf(stderr, "headless script line %d: %s\n", line, what); }

HWND FindByTitleOrClass(const std::string& name) {
  // Top-level windows first, then every child, in z-order.
  std::vector<HWND> todo = detail::TopLevelWindows();
  // The list grows while it is walked, which makes the search breadth-first; an index survives the
  // vector's reallocation where an iterator would not. Titles must match exactly, class names
  // regardless of case.
  for (std::size_t i = 0; i < todo.size(); ++i) {
    detail::Window* w = detail::Find(todo[i]);
    if (!w) continue;
    if (w->title == name || strcasecmp(w->cls->name.c_str(), name.c_str()) == 0) return todo[i];
    todo.insert(todo.end(), w->children.begin(), w->children.end());
  }
  return HWND();
}

}  // namespace

bool HeadlessOptions::FromEnvironment(HeadlessOptions* out, std::string* error) {
  *out = HeadlessOptions{};
  out->scriptPath = GetEnvironmentVariableA("KST_HEADLESS_SCRIPT").value_or("");
  out->transcriptPath = GetEnvironmentVariableA("KST_HEADLESS_TRANSCRIPT").value_or("");
  if (auto s = GetEnvironmentVariableA("KST_HEADLESS_SCREEN"); s && !s->empty()) {
    unsigned w = 0, h = 0, b = 0;
    char extra = 0;
    // The extra character catches trailing text: 640x480x8 yields 3 fields, while 640x480x8k
    // yields 4 and is refused.
    if (std::sscanf(s->c_str(), "%ux%ux%u%c", &w, &h, &b, &extra) != 3 || w == 0 || h == 0 || w > 16384 ||
        h > 16384 || (b != 8 && b != 16 && b != 24 && b != 32)) {
      *error = "KST_HEADLESS_SCREEN must be WIDTHxHEIGHTxBITS with 8, 16, 24 or 32 bits, not \"" + *s + "\"";
      return false;
    }
    out->screen = ScreenMode{static_cast<int>(w), static_cast<int>(h), static_cast<int>(b)};
  }
  if (auto s = GetEnvironmentVariableA("KST_HEADLESS_CLOCK"); s && !s->empty()) {
    unsigned long long v = 0;
    if (!ParseUnsigned(*s, 0xFFFFFFFFull, &v)) {
      *error = "KST_HEADLESS_CLOCK must be a 32-bit number of ms, not \"" + *s + "\"";
      return false;
    }
    out->clockStart = static_cast<DWORD>(v);
  }
  if (auto s = GetEnvironmentVariableA("KST_HEADLESS_LIMIT"); s && !s->empty()) {
    unsigned long long v = 0;
    // The upper bound keeps the deadline within reach of the signed time differences in Wait.
    if (!ParseUnsigned(*s, 0x7FFFFFFFull, &v) || v == 0) {
      *error = "KST_HEADLESS_LIMIT must be a positive number of ms, not \"" + *s + "\"";
      return false;
    }
    out->limitMs = static_cast<DWORD>(v);
  }
  return true;
}

HeadlessBackend::HeadlessBackend(const HeadlessOptions& options) : options_(options), clock_(options.clockStart) {}

std::unique_ptr<HeadlessBackend> HeadlessBackend::Create(const HeadlessOptions& options, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  std::unique_ptr<HeadlessBackend> b(new HeadlessBackend(options));
  std::string text = options.scriptText;
  if (!options.scriptPath.empty()) {
    std::ifstream in(options.scriptPath, std::ios::binary);
    if (!in) {
      *error = "cannot read the headless script " + options.scriptPath;
      return nullptr;
    }
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  std::string why;
  // Parsed before the transcript is opened, so a bad script fails without touching that file.
  if (!ParseScript(text, &b->commands_, &why)) {
    *error = "headless script " + (options.scriptPath.empty() ? std::string("text") : options.scriptPath) + ", " + why;
    return nullptr;
  }
  if (!options.transcriptPath.empty() && !OpenTranscript(options.transcriptPath)) {
    *error = "cannot write the headless transcript " + options.transcriptPath;
    return nullptr;
  }
  b->ownsTranscript_ = !options.transcriptPath.empty();
  return b;
}

void HeadlessBackend::Start() {
  SetClockSource(&clock_);
  // The same faces on every machine: Liberation and the built-in test font.
  std::error_code ec;
  if (std::filesystem::is_directory(kLiberationFolder, ec)) SetFontFolders({kLiberationFolder});
  nextDue_ = clock_.Now();
}

void HeadlessBackend::Stop(int status) {
  if (stopped_) return;
  stopped_ = true;
  TranscriptEvent("exit").Field("status", status).Write();
  if (ownsTranscript_) CloseTranscript();
  // A different clock source installed in the meantime is left in place.
  if (GetClockSource() == &clock_) SetClockSource(nullptr);
}

void HeadlessBackend::Beep(UINT type) { TranscriptEvent("beep").Field("type", type).Write(); }

POINT HeadlessBackend::ToScreen(long long x, long long y) const {
  POINT p{static_cast<LONG>(x), static_cast<LONG>(y)};
  // Script positions are relative to the main view's client area, or are screen positions while
  // there is no such window.
  HWND main = GetMainViewWindow();
  if (main) ClientToScreen(main, &p);
  return p;
}

void HeadlessBackend::CheckLimit() {
  DWORD elapsed = clock_.Now() - options_.clockStart;
  if (!limitHit_ && elapsed >= options_.limitMs) {
    limitHit_ = true;
    TranscriptEvent("limit").Field("limit", options_.limitMs).Write();
    PostQuitMessage(0);
  }
  // _Exit runs no destructors, so Stop has to write the exit event and close the transcript first.
  // With a limit of 5000 the quit request comes at 5000 ms and this end at 65000.
  if (limitHit_ && elapsed >= options_.limitMs + kGraceAfterLimit) {
    std::fprintf(stderr, "headless: the program did not end %u ms after the limit\n", kGraceAfterLimit);
    Stop(124);
    std::_Exit(124);
  }
}

bool HeadlessBackend::Run(const ScriptCommand& c) {
  using K = ScriptCommand::Kind;
  MouseButton button = c.right ? MouseButton::kRight : MouseButton::kLeft;
  switch (c.kind) {
    case K::kWait:
      // Counts from the moment the line runs, not from when it was due. The lines after it are
      // held back because Pump stops until nextDue_ is reached.
      nextDue_ = clock_.Now() + static_cast<DWORD>(c.a);
      return true;
    case K::kMove: InjectMouseMove(ToScreen(c.a, c.b)); return true;
    case K::kDown: InjectMouseButton(ToScreen(c.a, c.b), button, true); return true;
    case K::kUp: InjectMouseButton(ToScreen(c.a, c.b), button, false); return true;
    case K::kClick: {
      POINT p = ToScreen(c.a, c.b);
      InjectMouseMove(p);
      InjectMouseButton(p, button, true);
      InjectMouseButton(p, button, false);
      return true;
    }
    case K::kDoubleClick: {
      POINT p = ToScreen(c.a, c.b);
      InjectMouseMove(p);
      for (int i = 0; i < 2; ++i) {
        InjectMouseButton(p, button, true);
        InjectMouseButton(p, button, false);
      }
      return true;
    }
    case K::kKey:
      // Phase 1 is a press alone, 2 a release alone, and other values do both.
      if (c.keyPhase != 2) InjectKey(static_cast<int>(c.a), true);
      if (c.keyPhase != 1) InjectKey(static_cast<int>(c.a), false);
      return true;
    case K::kType:
      for (char ch : c.text) InjectChar(static_cast<unsigned char>(ch));
      return true;
    case K::kAnswer: {
      HWND dlg = GetOpenModalDialog();
      if (!dlg) return false;  // waits for the next one to open
      AnswerDialog(dlg, static_cast<int>(c.a), c.hasText ? c.text.c_str() : nullptr);
      return true;
    }
    case K::kWheel: {
      HWND main = GetMainViewWindow();
      POINT p;
      GetCursorPos(&p);
      InjectMouseWheel(p, static_cast<int>(c.a), main);
      return true;
    }
    case K::kSelect: {
      HWND dlg = GetOpenDialog();
      if (!dlg || !SelectDialogListLine(dlg, static_cast<int>(c.a), static_cast<int>(c.b))) Warn(c.line, "no such list box");
      return true;
    }
    case K::kPress: {
      HWND dlg = GetOpenDialog();
      if (!dlg || !GetDlgItem(dlg, static_cast<int>(c.a))) {
        Warn(c.line, "no such button");
        return true;
      }
      AnswerDialog(dlg, static_cast<int>(c.a), nullptr);
      return true;
    }
    case K::kCapture: {
      HWND target = c.text2.empty() ? GetMainViewWindow() : FindByTitleOrClass(c.text2);
      if (!target) {
        Warn(c.line, "no window to capture");
        return true;
      }
      PixelSurface pixels;
      detail::ComposeClient(target, &pixels);
      if (!WritePng(c.text, pixels, detail::ScreenPalette())) Warn(c.line, "cannot write the capture");
      return true;
    }
    case K::kClose:
      if (HWND main = GetMainViewWindow()) {
        // Like the close box: in order with the input before it.
        MSG m;
        m.hwnd = main;
        m.message = WM_SYSCOMMAND;
        m.wParam = SC_CLOSE;
        m.time = clock_.Now();
        GetCursorPos(&m.pt);
        detail::PostInput(m);
      }
      return true;
    case K::kQuit: PostQuitMessage(0); return true;
  }
  return true;
}

void HeadlessBackend::Pump() {
  if (stopped_) return;
  CheckLimit();
  while (next_ < commands_.size() && Due(nextDue_, clock_.Now())) {
    const ScriptCommand& c = commands_[next_];
    // An answer without a modal dialog stays at the front and holds back the lines after it until
    // one opens.
    if (c.kind == ScriptCommand::Kind::kAnswer && !GetOpenModalDialog()) break;
    // Step on first: a line may open a modal loop whose waits run the next lines.
    ++next_;
    Run(c);
  }
  if (ScriptDone()) {
    // Nobody is left to answer: a dialog still open gets its cancel choice.
    HWND dlg = GetOpenModalDialog();
    // A dialog other than the last one cancelled is answered at once; the same one is tried again
    // after 100 ms, so a dialog that stays open is not answered on every pump.
    if (dlg && (dlg != lastCancelled_ || clock_.Now() - lastCancelTime_ >= kCancelRetryMs)) {
      lastCancelled_ = dlg;
      lastCancelTime_ = clock_.Now();
      AnswerDialog(dlg, DialogCancelChoice(dlg), nullptr);
    }
  }
}

void HeadlessBackend::Wait(DWORD timeoutMs) {
  DWORD now = clock_.Now();
  bool have = false;
  DWORD target = 0;
  auto consider = [&](DWORD t) {
    // A time already past counts as now, so the clock does not run backwards. The earliest time
    // wins: at 5000, with a timeout of 200 and a line due at 5050, the clock goes to 5050.
    if (static_cast<std::int32_t>(t - now) < 0) t = now;
    if (!have || static_cast<std::int32_t>(t - target) < 0) target = t;
    have = true;
  };
  if (timeoutMs != INFINITE) consider(now + timeoutMs);
  if (next_ < commands_.size()) {
    // An answer still waiting for its dialog is left out. Being overdue, it would pin the target
    // to now, and the clock would stand still while the program has yet to open the dialog.
    bool blocked = commands_[next_].kind == ScriptCommand::Kind::kAnswer && !GetOpenModalDialog() && Due(nextDue_, now);
    if (!blocked) consider(nextDue_);
  }
  if (next_ >= commands_.size() && GetOpenModalDialog()) {
    // The end of the last wait, and then retries of the cancel choice.
    consider(ScriptDone() ? lastCancelTime_ + kCancelRetryMs : nextDue_);
  }
  // This deadline gives even an infinite wait a target. Once it has passed, the clock goes on in
  // steps of at most 1000 ms towards the forced end.
  if (!limitHit_) consider(options_.clockStart + options_.limitMs);
  else consider(now + 1000);
  clock_.Set(target);
  CheckLimit();
  // Past the limit every wait asks the program again to end.
  if (limitHit_) PostQuitMessage(0);
}

}  // namespace plat
