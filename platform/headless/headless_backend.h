#pragma once
// The headless back end: virtual time, a screen of a set size and depth,
// input and dialog answers from a script, and a transcript. The real
// program runs on it with KST_PLATFORM=headless; tests make it directly.
// Formats: docs/headless.md.

#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/script.h"
#include "platform/system/clock.h"

namespace plat {

struct HeadlessOptions {
  ScreenMode screen{1024, 768, 32};
  DWORD clockStart = 10000;
  DWORD limitMs = 600000;
  std::string scriptText;      // the script itself (tests)
  std::string scriptPath;      // or a file holding it
  std::string transcriptPath;  // empty: none (a sink set by a test stays)

  // From KST_HEADLESS_SCRIPT, _TRANSCRIPT, _SCREEN, _CLOCK and _LIMIT.
  static bool FromEnvironment(HeadlessOptions* out, std::string* error);
};

class HeadlessBackend : public Backend {
 public:
  // Null, with the reason in *error, when the script cannot be read or parsed.
  static std::unique_ptr<HeadlessBackend> Create(const HeadlessOptions& options, std::string* error);

  const char* Name() const override { return "headless"; }
  ScreenMode StartScreen() const override { return options_.screen; }
  void Start() override;
  void Stop(int status) override;
  void Pump() override;
  void Wait(DWORD timeoutMs) override;
  void OnEmptyPeek() override { clock_.Advance(1); }
  void Beep(UINT type) override;

  VirtualClock& Clock() { return clock_; }
  // Every line has run and the last wait is over.
  bool ScriptDone() { return next_ >= commands_.size() && static_cast<std::int32_t>(nextDue_ - clock_.Now()) <= 0; }
  bool LimitReached() const { return limitHit_; }

 private:
  explicit HeadlessBackend(const HeadlessOptions& options);
  bool Run(const ScriptCommand& c);  // false: wait for a dialog first
  POINT ToScreen(long long x, long long y) const;
  void CheckLimit();

  HeadlessOptions options_;
  VirtualClock clock_;
  std::vector<ScriptCommand> commands_;
  std::size_t next_ = 0;
  DWORD nextDue_ = 0;
  bool limitHit_ = false;
  bool ownsTranscript_ = false;
  bool stopped_ = false;
  HWND lastCancelled_;
  DWORD lastCancelTime_ = 0;
};

}  // namespace plat
