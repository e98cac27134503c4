// The text run and the mask the window's accessible text interfaces share (AccessibleText.h).

#include "AccessibleText.h"

#include <QLineEdit>

namespace korvanta {

QString wholeTextRun(int offset, int length, int* startOffset, int* endOffset)
{
    const bool inside = offset >= 0 && offset <= length;
    *startOffset = inside ? 0 : -1;
    *endOffset = inside ? length : -1;
    return QString();
}

QString maskedText(const QLineEdit& field, const QString& text, QChar mask)
{
    switch (field.echoMode()) {
    case QLineEdit::Normal:
        return text;
    case QLineEdit::NoEcho:
        return QString();
    case QLineEdit::Password:
    case QLineEdit::PasswordEchoOnEdit:
        break;
    }
    return QString(text.size(), mask);
}

}  // namespace korvanta
