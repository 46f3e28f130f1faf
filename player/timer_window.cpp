/*
 * Makes an invisible, zero-sized window whose timer messages become Tick calls on a receiver, each
 * passing the current time in milliseconds. The window's user data holds the object's pointer, the
 * static procedure's only way back to the instance. The constructor stores it before starting the
 * timer, and the destructor stops the timer and clears the pointer before destroying the window.
 */
#include "player/timer_window.h"

#include "engine/app.h"
#include "platform/system/clock.h"

namespace {

void ReportWindowError(int code) {
  if (KSTApp* app = KSTGetApp()) app->ReportWindowError(code);
}

}  // namespace

KSTTimerWindow::KSTTimerWindow(KSTTimerTickReceiver* receiver, plat::HINSTANCE instance, plat::HWND parent)
    : mReceiver(receiver) {
  plat::WNDCLASSA wc;
  wc.lpfnWndProc = &KSTTimerWindow::Procedure;
  wc.cbWndExtra = 4;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  // A failed registration is reported but does not end the constructor: the window is still tried,
  // and error 2 follows if that fails too.
  if (plat::RegisterClassA(&wc) == 0) ReportWindowError(1);
  mWindow = plat::CreateWindowExA(0, kClassName, nullptr, 0, 0, 0, 0, 0, parent, plat::HMENU{}, instance, nullptr);
  if (!mWindow) {
    ReportWindowError(2);
    return;
  }
  plat::SetWindowLongPtrA(mWindow, plat::GWLP_USERDATA, reinterpret_cast<plat::LONG_PTR>(this));
  mCreationTime = plat::timeGetTime();
  mTimer = plat::SetTimer(mWindow, kTimerId, kPeriodMs, nullptr);
  if (mTimer == 0) ReportWindowError(8);
}

KSTTimerWindow::~KSTTimerWindow() {
  if (!mWindow) return;
  if (mTimer != 0) plat::KillTimer(mWindow, mTimer);
  plat::SetWindowLongPtrA(mWindow, plat::GWLP_USERDATA, 0);
  plat::DestroyWindow(mWindow);
}

plat::LRESULT KSTTimerWindow::Procedure(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                            plat::LPARAM lParam) {
  if (message == plat::WM_TIMER) {
    auto* self = reinterpret_cast<KSTTimerWindow*>(plat::GetWindowLongPtrA(hwnd, plat::GWLP_USERDATA));
    if (self != nullptr && self->mReceiver != nullptr) self->mReceiver->Tick(plat::timeGetTime());
    return 0;
  }
  return plat::DefWindowProcA(hwnd, message, wParam, lParam);
}
