#include "Accessibility.h"

#include "Announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QString>
#include <QStyle>

namespace korvanta {

namespace {

QAccessibleInterface* windowInterfaces(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Qt offers the class names from the most derived one up; the window's class is TForm1.
    if (className == QLatin1String("TForm1") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String(Announcer::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    return nullptr;
}

QAccessible::UpdateHandler previousHandler = nullptr;

void maskSecretText(QAccessibleEvent* event);

void forward(QAccessibleEvent* event)
{
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    // Qt hands an event to the platform's bridge only while no handler is installed.
    // (Before a handler runs Qt has already told a table of its model change; a table's
    // events would pass that step twice. The window has no table.)
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&maskSecretText);
}

void maskSecretText(QAccessibleEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(event->object());
    if (!field || field->echoMode() == QLineEdit::Normal) {
        forward(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent masked(field, inserted->changePosition(),
                                          accessibleEventText(*field, inserted->textInserted()));
        forward(&masked);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent masked(field, removed->changePosition(),
                                          accessibleEventText(*field, removed->textRemoved()));
        forward(&masked);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent masked(field, updated->changePosition(),
                                          accessibleEventText(*field, updated->textRemoved()),
                                          accessibleEventText(*field, updated->textInserted()));
        forward(&masked);
        return;
    }
    default:
        forward(event);  // caret and selection events carry positions only
        return;
    }
}

}  // namespace

void installAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&windowInterfaces);
    previousHandler = QAccessible::installUpdateHandler(&maskSecretText);
}

QString accessibleEventText(const QLineEdit& field, const QString& text)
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
    const QChar mask(field.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &field));
    return QString(text.size(), mask);
}

}  // namespace korvanta
