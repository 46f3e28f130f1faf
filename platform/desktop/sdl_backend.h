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

}  // namespace plat
