// Choosing, installing and removing the back end.

#include "platform/backend.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/headless/headless_backend.h"
#include "platform/system/clock.h"
#include "platform/system/environment.h"
#include "platform/system/messagebox.h"
#include "platform/window/dialog.h"
#include "platform/window/window_internal.h"

namespace plat {
namespace {

// Used until a back end is installed: the real clock, no screen to show.
class PlainBackend : public Backend {
 public:
  const char* Name() const override { return "plain"; }
  ScreenMode StartScreen() const override { return ScreenMode{}; }
  void Wait(DWORD timeoutMs) override {
    // Blocking here would never end a timeout, as the virtual clock moves only when told to. An
    // endless wait moves it 1 ms and returns, so the caller gets to look again.
    if (GetClockSource()) {
      // A test's virtual clock: waiting is moving it on.
      plat::Sleep(timeoutMs == INFINITE ? 1 : timeoutMs);
      return;
    }
    std::unique_lock lock(mutex_);
    // The flag remembers a Wake that came before the Wait, which then returns at once, and keeps a
    // spurious wakeup from ending the wait.
    auto woken = [&] { return woken_; };
    if (timeoutMs == INFINITE) cv_.wait(lock, woken);
    else cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), woken);
    // Cleared while the lock is held; several Wakes before this point count as one.
    woken_ = false;
  }
  void Wake() override {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

// A null backend means the plain one is in use. screenSet keeps the plain start screen from being
// applied again on later GetBackend calls.
struct Installed {
  std::unique_ptr<Backend> backend;
  PlainBackend plain;
  bool screenSet = false;
};

Installed& I() {
  static Installed i;
  return i;
}

void InstallHandlers() {
  SetMessageBoxHandler(&LayerMessageBox);
  SetBeepHandler([](UINT type) { GetBackend().Beep(type); });
}

}  // namespace

Backend& GetBackend() {
  Installed& i = I();
  if (i.backend) return *i.backend;
  if (!i.screenSet) {
    // Set before the call below, so that a GetBackend reached from inside it would not come back
    // here.
    i.screenSet = true;
    detail::SetStartScreen(i.plain.StartScreen());
  }
  return i.plain;
}

void SetBackend(std::unique_ptr<Backend> backend) {
  Installed& i = I();
  // The old back end is stopped while still installed, so code it calls still finds it through
  // GetBackend; the assignment then destroys it.
  if (i.backend) i.backend->Stop(0);
  i.backend = std::move(backend);
  Backend& b = GetBackend();
  detail::SetEngineThread();
  detail::SetStartScreen(b.StartScreen());
  i.screenSet = true;
  InstallHandlers();
  // Start comes last, once the screen and the handlers are in place.
  b.Start();
}

bool InitPlatform(DesktopFactory desktop, std::string* error) {
  std::string dummy;
  // Lets the code below write a message without testing for null each time.
  if (!error) error = &dummy;
  std::string which = GetEnvironmentVariableA("KST_PLATFORM").value_or("");
  if (which == "headless") {
    HeadlessOptions options;
    if (!HeadlessOptions::FromEnvironment(&options, error)) return false;
    auto backend = HeadlessBackend::Create(options, error);
    if (!backend) return false;
    SetBackend(std::move(backend));
    return true;
  }
  // An unset and an empty variable both mean desktop; any other name is refused rather than
  // replaced by a default.
  if (!which.empty() && which != "desktop") {
    *error = "KST_PLATFORM must be \"headless\" or \"desktop\", not \"" + which + "\"";
    return false;
  }
  if (!desktop) {
    *error = "this program was built without the desktop back end; set KST_PLATFORM=headless";
    return false;
  }
  std::unique_ptr<Backend> backend = desktop(error);
  if (!backend) {
    if (error->empty()) *error = "the desktop back end could not start";
    return false;
  }
  SetBackend(std::move(backend));
  return true;
}

void ShutdownPlatform(int status) {
  Installed& i = I();
  if (i.backend) i.backend->Stop(status);
  // Moved out before the reset, so GetBackend answers the plain back end while windows are torn
  // down and the stopped one gets no more notifications through it. The object itself lives until
  // the reset is done.
  std::unique_ptr<Backend> gone = std::move(i.backend);
  ResetWindowLayer();
  gone.reset();
  SetMessageBoxHandler(nullptr);
  SetBeepHandler(nullptr);
}

void ResetWindowLayer() {
  detail::ResetDialogs();
  detail::ResetDCs();
  detail::ResetWindows();
  detail::ResetQueue();
  detail::ResetInput();
  detail::ResetCursors();
  detail::ResetDisplay();
  detail::ResetClipboard();
}

}  // namespace plat
