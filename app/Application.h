#pragma once
// What the tool keeps at application level: its title, the "Luna" style, its icon and its
// face. The message box is in MessageBox.h. All of it runs on the UI thread.

#include <QFont>
#include <QString>

class QWidget;

namespace korvanta {

// The application title: the caption of every message box. Set once at start-up,
// before the window exists. Kept here rather than in QGuiApplication's display name,
// which Qt would append to the window's caption.
void setApplicationTitle(const QString& title);
const QString& applicationTitle();

// Applies the style sheet packaged under ":/VCLSTYLE" whose entry name matches `name`
// without regard to case. When there is none it shows the modal box "Error" with
// "Style '<name>' not found" and a "&Close" button, waits until it is closed, leaves
// the system look in place and returns false.
bool applyStyle(const QString& name);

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
