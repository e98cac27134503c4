#pragma once
// AccessibleMessageBox: a message box as an alert whose own text is its message. Screen
// readers take an alert's text from the alert itself before they search it for labels,
// and Orca 47's label search skips a label of fewer than three words, so a Chinese
// message without spaces ("请填写ApiKey.") went unheard while the box was announced. With
// the text on the alert, Orca 47 reads it from there; Orca 43, which never asks an
// alert's text, still reads the box's label; neither reads it twice.

#include <QAccessibleWidget>

class QMessageBox;

namespace korvanta {

class AccessibleMessageBox : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AccessibleMessageBox(QMessageBox* box);

    void* interface_cast(QAccessible::InterfaceType type) override;

    // The message, read only: no selection, no caret.
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;

    using QAccessibleWidget::text;

private:
    QString message() const;
};

}  // namespace korvanta
