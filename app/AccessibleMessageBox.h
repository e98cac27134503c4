#pragma once
// AccessibleMessageBox: a message box as an alert whose own text is its message. Screen
// readers take an alert's text from the alert itself before they search it for labels,
// and Orca 47's label search skips a label of fewer than three words, so a Chinese
// message without spaces ("请填写ApiKey.") went unheard while the box was announced. With
// the text on the alert, Orca 47 reads it from there; Orca 43, which never asks an
// alert's text, still reads the box's label; neither reads it twice.

#include "AccessibleText.h"

#include <QAccessibleWidget>

class QMessageBox;

namespace korvanta {

class AccessibleMessageBox : public QAccessibleWidget, public AccessibleTextRun {
public:
    explicit AccessibleMessageBox(QMessageBox* box);

    void* interface_cast(QAccessible::InterfaceType type) override;

    // The message, read only: no selection, no caret (AccessibleTextRun's).
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;

    using QAccessibleWidget::text;

private:
    QString message() const;
};

}  // namespace korvanta
