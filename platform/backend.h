#pragma once
// The back end behind the window layer: where time, input and the screen
// come from. The layer keeps every window, message and pixel itself; a back
// end only brings outside events in as messages (Pump), waits for them
// (Wait) and shows what the layer drew. Two exist: the headless one
// (platform/headless, virtual time, scripted input, a transcript) and the
// desktop one (platform/desktop, SDL2, linked only into the program).

#include <memory>
#include <optional>
#include <string>

#include "platform/types.h"
#include "platform/window/display.h"

namespace plat {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // The screen the run starts with.
  virtual ScreenMode StartScreen() const = 0;
  // Called once the back end is installed and the screen is set.
  virtual void Start() {}
  // Called when it is removed or the program ends; `status` is the exit code.
  virtual void Stop(int status) { (void)status; }

  // Turns outside events that are due (input, script lines) into messages.
  // Called on the engine thread before each look at the queue.
  virtual void Pump() {}
  // Returns when an outside event may be there, Wake was called, or
  // `timeoutMs` (INFINITE for none) has passed on the layer's clock.
  virtual void Wait(DWORD timeoutMs) = 0;
  // Thread-safe: ends a Wait early (a message was posted).
  virtual void Wake() {}
  // A PeekMessageA that found nothing (the headless clock moves on 1 ms).
  virtual void OnEmptyPeek() {}

  // Notifications from the layer, on the engine thread.
  virtual void OnWindowShown(HWND hwnd, bool visible) { (void)hwnd; (void)visible; }
  virtual void OnWindowMoved(HWND hwnd) { (void)hwnd; }
  virtual void OnWindowDestroyed(HWND hwnd) { (void)hwnd; }
  virtual void OnWindowTitle(HWND hwnd) { (void)hwnd; }
  // Pixels of the window (or of a child of it) changed within `rect`
  // (client coordinates of `hwnd`).
  virtual void OnPixelsChanged(HWND hwnd, const RECT& rect) { (void)hwnd; (void)rect; }
  virtual void OnCursorChanged(HCURSOR cursor) { (void)cursor; }
  virtual void OnDisplayModeChanged(const ScreenMode& mode) { (void)mode; }
  // A modal dialog or message box has opened and waits for an answer.
  virtual void OnModalOpened(HWND dialog) { (void)dialog; }

  virtual std::optional<std::string> GetClipboardText() { return clipboard_; }
  virtual void SetClipboardText(std::optional<std::string> text) { clipboard_ = std::move(text); }
  virtual void Beep(UINT type) { (void)type; }

 private:
  std::optional<std::string> clipboard_;
};

// The installed back end; a plain real-clock one when none was installed.
Backend& GetBackend();
// Installs a back end (replacing and stopping the previous one), sets the
// screen from its start mode and starts it. Null goes back to the plain one.
void SetBackend(std::unique_ptr<Backend> backend);

using DesktopFactory = std::unique_ptr<Backend> (*)(std::string* error);

// Chooses the back end from KST_PLATFORM: "headless" (configured from the
// KST_HEADLESS_* variables, see docs/headless.md) or "desktop" (the default,
// made by the factory the program passes). False, with a message for the
// user in *error, when it cannot start (no display, a bad setting).
bool InitPlatform(DesktopFactory desktop, std::string* error);
// Ends the run: the back end records the exit status and stops; every
// window, timer and queued message is dropped.
void ShutdownPlatform(int status);

// Drops every window, class, timer, queued message, cursor and caret, and the
// focus, capture and key state (tests start from nothing).
void ResetWindowLayer();

}  // namespace plat
