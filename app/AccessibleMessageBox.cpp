// The message box's accessible interface (see the header for why it exists): Qt's alert,
// with the box's message as its text.

#include "AccessibleMessageBox.h"

#include <QMessageBox>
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

}  // namespace korvanta
