#pragma once
// Start-up, one for every main() that starts the tool: the program's (main.cpp), the test
// programs that are the program with another token endpoint (tests/a11y/LoopbackWindow.cpp,
// tests/gui/ClipboardWindow.cpp) and the GUI tests' one main() (GuiTestMain.cpp), which
// makes the windows itself.

#include "TokenSession.h"

#include <QApplication>

#include <functional>
#include <memory>

class TForm1;

namespace korvanta {

// Everything before the window, in its order: the process's memory kept to itself (first
// of all, before Qt and before any secret exists), the application object, accessibility
// (before any widget is made), the "Luna" style (or its error box), the title of the
// message boxes. `argc` must outlive the application, as QApplication's does.
std::unique_ptr<QApplication> startUp(int& argc, char** argv);

// The window until it closes: TForm1 with `makeRequest`'s endpoint, its desktop entry named
// and its icon put on after the first frame, shown; then `whenShown` (a test drives it from
// there) and the event loop. SoftName and SoftTitle are cleared once the window is gone.
// Returns the event loop's result.
int runWindow(TokenSession::RequestMaker makeRequest = requestsTo(defaultTokenUrl()),
              const std::function<void(TForm1& window)>& whenShown = {});

}  // namespace korvanta
