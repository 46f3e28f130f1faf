#pragma once
// How back ends deliver the reader's input: as the system would, into the
// queue. The layer finds the window (capture first, then the window under
// the point), makes client or non-client messages, double clicks for classes
// with CS_DBLCLKS (two downs within the double-click time and rectangle:
// down, up, double-click, up), tracks the key and button state that
// GetAsyncKeyState answers, and drops input for disabled windows (a modal
// dialog's owner).

#include "platform/window/window.h"

namespace plat {

enum class MouseButton { kLeft, kRight, kMiddle };

void InjectMouseMove(POINT screen);
void InjectMouseButton(POINT screen, MouseButton button, bool down);
// To `target` when given, else to the focus window (as the original does).
void InjectMouseWheel(POINT screen, int delta, HWND target = HWND());
void InjectKey(int vk, bool down);
// A character as typed (WM_CHAR to the focus window).
void InjectChar(unsigned char ch);

}  // namespace plat
