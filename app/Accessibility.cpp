// The window's accessibility layer: the factory that gives the main window, the line edits,
// the page stack and the status bar their interfaces, and the filter that keeps a masked
// field's characters and an unfocused field's selection off the bus. Installed from main().

#include "Accessibility.h"

#include "AccessibleLineEdit.h"
#include "AccessibleMessageBox.h"
#include "Announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QStyle>
#include <QTabWidget>

namespace korvanta {

namespace {

// True for the stack of pages inside a page control: a container without a meaning of
// its own, which screen readers would otherwise name ("layered pane") on the way into a page.
bool isPageStack(const QWidget& widget)
{
    return qobject_cast<const QStackedWidget*>(&widget) && qobject_cast<QTabWidget*>(widget.parentWidget());
}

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
    if (className == QLatin1String("QLineEdit"))
        return new AccessibleLineEdit(static_cast<QLineEdit*>(widget));
    if (className == QLatin1String("QMessageBox"))
        return new AccessibleMessageBox(static_cast<QMessageBox*>(widget));
    // Layout only (a "filler"): the page stack, and the status bar, which never shows a message.
    if ((className == QLatin1String("QStackedWidget") && isPageStack(*widget)) ||
        className == QLatin1String("QStatusBar"))
        return new QAccessibleWidget(widget, QAccessible::Client);
    return nullptr;
}

QAccessible::UpdateHandler previousHandler = nullptr;

void filterEvent(QAccessibleEvent* event);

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
    QAccessible::installUpdateHandler(&filterEvent);
}

// The object whose focus screen readers were last told of.
QPointer<QObject> announcedFocus;

// Selection and caret events reach screen readers only from the field they know has the
// focus. A selection set elsewhere is not the user's reading, yet a screen reader reads the
// selected text aloud: the copy command selects the whole token (a credential) away from
// the focus, and a field entered with Tab selects its text before its focus is told, which
// had the text read once for the selection and again for the focus.
bool isSelectionAwayFromFocus(const QAccessibleEvent& event, const QLineEdit& field)
{
    return (event.type() == QAccessible::TextSelectionChanged || event.type() == QAccessible::TextCaretMoved) &&
           (!field.hasFocus() || announcedFocus != &field);
}

void maskSecretText(QAccessibleEvent* event, QLineEdit* field);

void filterEvent(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus)
        announcedFocus = event->object();
    auto* field = qobject_cast<QLineEdit*>(event->object());
    if (!field) {
        forward(event);
        return;
    }
    if (isSelectionAwayFromFocus(*event, *field))
        return;
    maskSecretText(event, field);
}

void maskSecretText(QAccessibleEvent* event, QLineEdit* field)
{
    if (field->echoMode() == QLineEdit::Normal) {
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
    Q_ASSERT(QCoreApplication::instance() != nullptr);  // else Qt's factory would come first
    // A second install would make the filter its own predecessor and forward to itself.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&windowInterfaces);
    previousHandler = QAccessible::installUpdateHandler(&filterEvent);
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
