// The line edits' accessible interface (see the header for why it exists): Qt's own
// behaviour for text, selection, caret and editing; the text attributes are one run
// (AccessibleTextRun).

#include "AccessibleLineEdit.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QString>

namespace korvanta {

namespace {

QString noText(int* startOffset, int* endOffset)
{
    *startOffset = *endOffset = -1;
    return QString();
}

}  // namespace

AccessibleLineEdit::AccessibleLineEdit(QLineEdit* field) : QAccessibleWidget(field, QAccessible::EditableText) { }

void* AccessibleLineEdit::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString AccessibleLineEdit::text(QAccessible::Text kind) const
{
    // The value masks as Qt's own does, with stars.
    QString text = kind == QAccessible::Value ? maskedText(*field(), field()->text(), QLatin1Char('*')) : QString();
    if (text.isEmpty())
        text = QAccessibleWidget::text(kind);
    if (text.isEmpty() && kind == QAccessible::Description)
        text = field()->placeholderText();
    return text;
}

QAccessible::State AccessibleLineEdit::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (field()->isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    if (field()->echoMode() != QLineEdit::Normal)
        state.passwordEdit = true;
    state.selectableText = true;
    return state;
}

QString AccessibleLineEdit::text(int startOffset, int endOffset) const
{
    if (startOffset > endOffset || !showsText())
        return QString();
    return field()->text().mid(startOffset, endOffset - startOffset);
}

QString AccessibleLineEdit::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                             int* endOffset) const
{
    return showsText() ? QAccessibleTextInterface::textBeforeOffset(offset, boundary, startOffset, endOffset)
                       : noText(startOffset, endOffset);
}

QString AccessibleLineEdit::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                            int* endOffset) const
{
    return showsText() ? QAccessibleTextInterface::textAfterOffset(offset, boundary, startOffset, endOffset)
                       : noText(startOffset, endOffset);
}

QString AccessibleLineEdit::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                         int* endOffset) const
{
    return showsText() ? QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset)
                       : noText(startOffset, endOffset);
}

int AccessibleLineEdit::characterCount() const
{
    return static_cast<int>(field()->text().size());
}

void AccessibleLineEdit::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !field()->hasSelectedText())
        return;
    *startOffset = field()->selectionStart();
    *endOffset = field()->selectionEnd();
}

int AccessibleLineEdit::selectionCount() const
{
    return field()->hasSelectedText() ? 1 : 0;
}

void AccessibleLineEdit::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void AccessibleLineEdit::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        field()->deselect();
}

void AccessibleLineEdit::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        field()->setSelection(startOffset, endOffset - startOffset);
}

int AccessibleLineEdit::cursorPosition() const
{
    return field()->cursorPosition();
}

void AccessibleLineEdit::setCursorPosition(int position)
{
    field()->setCursorPosition(position);
}

QRect AccessibleLineEdit::characterRect(int offset) const
{
    const QString shown = field()->displayText();
    if (offset < 0 || offset >= shown.size())
        return QRect();
    // The field tells where the caret would stand before the character (scrolling included).
    const QRect caret = field()->inputMethodQuery(Qt::ImCursorRectangle, offset).toRect();
    const int width = QFontMetrics(field()->font()).horizontalAdvance(shown.at(offset));
    return QRect(field()->mapToGlobal(caret.topLeft()), QSize(width, caret.height()));
}

int AccessibleLineEdit::offsetAtPoint(const QPoint& point) const
{
    return field()->cursorPositionAt(field()->mapFromGlobal(point));
}

void AccessibleLineEdit::scrollToSubstring(int startIndex, int endIndex)
{
    Q_UNUSED(startIndex);
    field()->setCursorPosition(endIndex);  // a field scrolls to show its caret
}

void AccessibleLineEdit::deleteText(int startOffset, int endOffset)
{
    field()->setText(field()->text().remove(startOffset, endOffset - startOffset));
}

void AccessibleLineEdit::insertText(int offset, const QString& text)
{
    field()->setText(field()->text().insert(offset, text));
}

void AccessibleLineEdit::replaceText(int startOffset, int endOffset, const QString& text)
{
    field()->setText(field()->text().replace(startOffset, endOffset - startOffset, text));
}

QLineEdit* AccessibleLineEdit::field() const
{
    return static_cast<QLineEdit*>(widget());
}

bool AccessibleLineEdit::showsText() const
{
    return field()->echoMode() == QLineEdit::Normal;
}

}  // namespace korvanta
