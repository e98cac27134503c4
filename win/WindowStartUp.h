#pragma once
// The start of every program with the Windows window: the process's safe settings, the common
// controls, the window and its message loop.

#include "TokenSession.h"

#include <windows.h>

namespace korvanta::win {

// Runs the window asking `makeRequest`'s endpoint until it closes; the program's exit code.
int startUp(HINSTANCE instance, TokenSession::RequestMaker makeRequest);

}  // namespace korvanta::win
