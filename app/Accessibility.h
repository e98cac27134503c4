#pragma once
// What the window tells assistive technology beyond Qt's defaults. Install once, before
// the window is built: Qt asks the factory when it first meets an object and keeps the
// answer for the object's lifetime.
//
// - The main window is a frame (a plain QWidget shows as a "filler", so tools that look
//   for the window by its title do not find it).
// - korvanta::Announcer carries the notification role.
// - Text events of a field that masks its text (a password field) carry masked text.
//   Qt 6.4 sends the characters typed or pasted into such a field in its text-changed
//   events, where any listener on the session bus can read them, although asking the
//   field for its text gives nothing.

#include <QChar>

class QLineEdit;
class QString;

namespace korvanta {

void installAccessibility();

// The text an event of `field` may carry for `text`: `text` itself where the field shows
// its text, one mask character per character where it masks it, nothing where it shows
// nothing.
QString accessibleEventText(const QLineEdit& field, const QString& text);

}  // namespace korvanta
