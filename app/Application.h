#pragma once
// What every window of the tool shares with the desktop: the tool's icon, the desktop
// entry it belongs to, and the window's face. All of it runs on the UI thread.

#include <QFont>

class QWidget;

namespace korvanta {

// The tool's icon on every window, and the desktop entry the window belongs to, so
// desktops show the menu's icon and name for it.
void applyApplicationIcon();

// Start-up's way to the same: the desktop entry at once, the icon once `window` has
// shown its first frame. Qt decodes every size of the icon when it is added and
// converts every size again for the window system: about a tenth of start-up that
// the first frame need not wait for.
void applyApplicationIconAfterFirstFrame(QWidget& window);

// The window's face: 13-pixel Microsoft YaHei, with the CJK faces a Linux desktop has in
// its place. The main window and the message box use it.
QFont windowFont();

}  // namespace korvanta
