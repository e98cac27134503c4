#pragma once
// What the window tells assistive technology beyond Qt's defaults. Install once, from
// main(), after the application object exists and before any widget is made: Qt asks the
// factories when it first meets an object and keeps the answer for the object's lifetime,
// and QApplication installs its own factory for the widgets Qt ships, which would answer
// first for the line edits and the page stack if ours came before it.
//
// - The main window is a frame (a plain QWidget shows as a "filler", so tools that look
//   for the window by its title do not find it).
// - korvanta::Announcer carries the notification role.
// - Text events of a field that masks its text (a password field) carry masked text.
//   Qt 6.4 sends the characters typed or pasted into such a field in its text-changed
//   events, where any listener on the session bus can read them, although asking the
//   field for its text gives nothing.
// - A single-line field reports its text attributes as one run over the whole text (Qt
//   reports empty runs, from which screen readers read the text twice and cut short;
//   AccessibleText.h).
// - Selection and caret events come only from the field screen readers were told has the
//   focus: a selection made elsewhere (copying the token, a field selecting its text as Tab
//   enters it) would otherwise be read aloud as if the user had made it.
// - A message box carries its message as its own text (AccessibleMessageBox.h).
// - The page stack of a page control and the status bar are layout only: screen readers
//   would otherwise name them ("layered pane", "status bar") with nothing to say.

class QAccessibleInterface;
class QLineEdit;
class QObject;
class QString;

namespace korvanta {

void installAccessibility();

// The factory installAccessibility installs: the interface of `object` when Qt asks about
// its class `className`, or null to leave it to Qt.
QAccessibleInterface* accessibleInterface(const QString& className, QObject* object);

// The text an event of `field` may carry for `text` (maskedText, with the mask character
// the field draws).
QString accessibleEventText(const QLineEdit& field, const QString& text);

}  // namespace korvanta
