#pragma once
// What the window's own accessible text interfaces share. Qt 6.4 reports a single-line
// field's text attributes as an empty run at every offset (start = end = offset), and a
// screen reader that builds the line from the runs (Orca) reads the text twice, the second
// time short of its last characters. Our interfaces report one run of no attributes over
// the whole text instead, and tell of a masked field's text only as many mask characters.

#include <QAccessibleInterface>
#include <QChar>
#include <QRect>
#include <QString>

class QLineEdit;

namespace korvanta {

// One run of no attributes over the whole of a text `length` characters long, at every
// offset inside it (the end included); no run (-1, -1) outside it.
QString wholeTextRun(int offset, int length, int* startOffset, int* endOffset);

// What assistive technology may be told of `text`, a text of `field`: `text` itself where
// the field shows its text, one `mask` per character where it masks it, nothing where it
// shows nothing.
QString maskedText(const QLineEdit& field, const QString& text, QChar mask);

// A text interface read as one run, with no selection and no caret until a subclass gives
// it one. Subclasses give the text and its length.
class AccessibleTextRun : public QAccessibleTextInterface {
public:
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        return wholeTextRun(offset, characterCount(), startOffset, endOffset);
    }

    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override { }
};

}  // namespace korvanta
