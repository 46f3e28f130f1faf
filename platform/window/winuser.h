#pragma once
// Everything of the window layer the engine calls, in one include.

#include "platform/window/dialog.h"
#include "platform/window/display.h"
#include "platform/window/input.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"
