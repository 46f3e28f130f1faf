#pragma once
// The hidden "KST_TIMER_CLASS" window. Its timer 1 fires every 100 ms, so a
// message arrives at least that often and the event queue keeps ticking
// also while another message loop runs (dialogs, message boxes, modal
// transitions).

#include <cstdint>

#include "platform/window/window.h"

// What the timer window ticks: the player.
class KSTTimerTickReceiver {
 public:
  virtual void Tick(std::uint32_t now) = 0;

 protected:
  ~KSTTimerTickReceiver() = default;
};

class KSTTimerWindow {
 public:
  static constexpr const char* kClassName = "KST_TIMER_CLASS";
  static constexpr plat::UINT_PTR kTimerId = 1;
  static constexpr plat::UINT kPeriodMs = 100;

  // Failures are reported as window errors 1 (class), 2 (window) and 8
  // (timer) and otherwise ignored: without the timer the queue ticks only
  // after messages.
  KSTTimerWindow(KSTTimerTickReceiver* receiver, plat::HINSTANCE instance, plat::HWND parent);
  KSTTimerWindow(const KSTTimerWindow&) = delete;
  KSTTimerWindow& operator=(const KSTTimerWindow&) = delete;
  ~KSTTimerWindow();

  plat::HWND GetWindow() const { return mWindow; }
  plat::UINT_PTR GetTimer() const { return mTimer; }
  std::uint32_t GetCreationTime() const { return mCreationTime; }

 private:
  static plat::LRESULT Procedure(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);

  KSTTimerTickReceiver* mReceiver;
  plat::HWND mWindow;
  plat::UINT_PTR mTimer = 0;
  std::uint32_t mCreationTime = 0;
};
