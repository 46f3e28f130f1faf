#pragma once
// The desktop back end on SDL2: every visible top-level window is an SDL
// window showing the layer's pixels (client area and scroll bars) through a
// streaming texture updated by dirty rectangle; SDL input becomes the
// system's messages and virtual keys; cursors are SDL cursors. The program
// passes CreateDesktopBackend to plat::InitPlatform.

#include <memory>
#include <string>

#include "platform/backend.h"

namespace plat {

// Null, with a message for the user in *error, when SDL cannot open a
// display (no X server or Wayland compositor reachable).
std::unique_ptr<Backend> CreateDesktopBackend(std::string* error);

// For tests: events as the display server would send them to the SDL
// window of a top-level window (x, y in its pixels). False when the window
// has no SDL window.
enum class DesktopTestEvent { kMove, kLeftDown, kLeftUp, kEscapeDown, kEscapeUp, kClose };
bool PushDesktopTestEvent(HWND window, DesktopTestEvent event, int x = 0, int y = 0);
// Whether the window is shown on the display now.
bool DesktopWindowShown(HWND window);

}  // namespace plat
