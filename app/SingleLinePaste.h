#pragma once
// What a single-line edit takes from the clipboard: the text up to its first line break
// (CR or LF), in place of the selection. A key copied from a terminal or a web page often
// ends in a line break; the field must not keep it, or the key is sent with it.
//
// One rule for every way into the field: the paste buttons call pasteFirstLine(), and
// keepPastesToFirstLine() routes the field's own Ctrl+V (and Shift+Insert), its context
// menu's Paste and the middle-click paste of the X11 selection through the same call.

#include <QClipboard>
#include <QString>

class QLineEdit;

namespace korvanta {

// The text up to, not including, the first CR or LF; all of it when there is none.
QString firstLine(const QString& text);

// Pastes into `field` as a native single-line edit does: nothing when the field is
// read-only or the clipboard (or the selection, for QClipboard::Selection) holds no
// text; otherwise the text's first line replaces the field's selection, or goes in at the
// caret, even when that line is empty. Returns the line it put in (empty when none).
QString pasteFirstLine(QLineEdit& field, QClipboard::Mode mode = QClipboard::Clipboard);

// Makes the field's own paste commands go through pasteFirstLine(). The filter belongs to
// the field and goes with it.
void keepPastesToFirstLine(QLineEdit& field);

}  // namespace korvanta
