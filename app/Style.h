#pragma once
// The tool's visual style: the "Luna" style sheet packaged in the program, applied once at
// start-up, and the error box start-up shows when it cannot be found.

class QString;

namespace korvanta {

// Applies the style sheet packaged under ":/VCLSTYLE" whose entry name matches `name`
// without regard to case. When there is none it shows the modal box "Error" with
// "Style '<name>' not found" and a "&Close" button, waits until it is closed, leaves
// the system look in place and returns false.
bool applyStyle(const QString& name);

}  // namespace korvanta
