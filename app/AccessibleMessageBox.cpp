// The message box's accessible interface (see the header for why it exists): Qt's alert,
// with the box's message as its text.

#include "AccessibleMessageBox.h"

#include <QMessageBox>
#include <QRect>
#include <QString>

#include <algorithm>

namespace korvanta {

AccessibleMessageBox::AccessibleMessageBox(QMessageBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage) { }

void* AccessibleMessageBox::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString AccessibleMessageBox::message() const
{
    return static_cast<const QMessageBox*>(widget())->text();
}

QString AccessibleMessageBox::text(int startOffset, int endOffset) const
{
    const QString whole = message();
    const qsizetype end = endOffset < 0 ? whole.size() : std::min<qsizetype>(endOffset, whole.size());
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, end);
    return whole.mid(start, end - start);
}

int AccessibleMessageBox::characterCount() const
{
    return static_cast<int>(message().size());
}

QString AccessibleMessageBox::attributes(int offset, int* startOffset, int* endOffset) const
{
    // One run over the whole text, as the line edits report theirs.
    const int length = characterCount();
    const bool inside = offset >= 0 && offset <= length;
    *startOffset = inside ? 0 : -1;
    *endOffset = inside ? length : -1;
    return QString();
}

void AccessibleMessageBox::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
}

int AccessibleMessageBox::selectionCount() const
{
    return 0;
}

void AccessibleMessageBox::addSelection(int, int) { }

void AccessibleMessageBox::removeSelection(int) { }

void AccessibleMessageBox::setSelection(int, int, int) { }

int AccessibleMessageBox::cursorPosition() const
{
    return 0;
}

void AccessibleMessageBox::setCursorPosition(int) { }

QRect AccessibleMessageBox::characterRect(int) const
{
    return QRect();
}

int AccessibleMessageBox::offsetAtPoint(const QPoint&) const
{
    return -1;
}

void AccessibleMessageBox::scrollToSubstring(int, int) { }

}  // namespace korvanta
