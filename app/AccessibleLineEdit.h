#pragma once
// AccessibleLineEdit: a single-line field as Qt 6.4 presents it to assistive technology,
// but with its text attributes reported as one run over the whole text (AccessibleText.h):
// from Qt's own runs a token read by ear comes out wrong. Qt offers no way to change that
// short of an interface of one's own, so everything else here does what Qt's own does: the
// text, selection, caret and editing of the field, none of the text where the field hides
// it (a password field). The window test QtsOwnLineEdit fails once Qt reports one run
// itself; this class can go then.

#include "AccessibleText.h"

#include <QAccessibleWidget>

class QLineEdit;

namespace korvanta {

class AccessibleLineEdit : public QAccessibleWidget,
                           public AccessibleTextRun,
                           public QAccessibleEditableTextInterface {
public:
    explicit AccessibleLineEdit(QLineEdit* field);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;

    // Text.
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;

    // Selection and caret.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;

    // Geometry, in screen coordinates.
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;

    // Editing.
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    QLineEdit* field() const;
    bool showsText() const;
};

}  // namespace korvanta
