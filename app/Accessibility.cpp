// The window's accessibility layer: the factory that gives the main window, the line edits,
// the page stack and the status bar their interfaces, and the filter that keeps a masked
// field's characters and an unfocused field's selection off the bus. Installed from main().

#include "Accessibility.h"

#include "AccessibleLineEdit.h"
#include "AccessibleMessageBox.h"
#include "AccessibleText.h"
#include "Announcer.h"
#include "Unit1.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QStatusBar>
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

// Whether Qt asks about the class T itself: it asks from an object's most derived class
// up, and the first factory to answer for a class wins.
template <class T> bool asksFor(const QString& className)
{
    return className == QLatin1String(T::staticMetaObject.className());
}

// Keeps a masked field's characters and an unfocused field's selection off the bus: the
// update handler between Qt's events and the platform's bridge. One per process, since Qt
// takes a plain function as its handler.
class EventFilter {
public:
    static EventFilter& instance()
    {
        static EventFilter filter;
        return filter;
    }

    bool installed() const { return installed_; }

    void install()
    {
        installed_ = true;
        previous_ = QAccessible::installUpdateHandler(&handle);
    }

private:
    static void handle(QAccessibleEvent* event) { instance().filter(event); }

    void filter(QAccessibleEvent* event)
    {
        if (event->type() == QAccessible::Focus)
            announcedFocus_ = event->object();
        auto* field = qobject_cast<QLineEdit*>(event->object());
        if (!field) {
            forward(event);
            return;
        }
        if (isSelectionAwayFromFocus(*event, *field))
            return;
        forwardMasked(event, field);
    }

    void forward(QAccessibleEvent* event) const
    {
        if (previous_) {
            previous_(event);
            return;
        }
        // Qt hands an event to the platform's bridge only while no handler is installed.
        // (Before a handler runs Qt has already told a table of its model change; a table's
        // events would pass that step twice. The window has no table.)
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(&handle);
    }

    // Selection and caret events reach screen readers only from the field they know has the
    // focus. A selection set elsewhere is not the user's reading, yet a screen reader reads the
    // selected text aloud: the copy command selects the whole token (a credential) away from
    // the focus, and a field entered with Tab selects its text before its focus is told, which
    // had the text read once for the selection and again for the focus.
    bool isSelectionAwayFromFocus(const QAccessibleEvent& event, const QLineEdit& field) const
    {
        return (event.type() == QAccessible::TextSelectionChanged || event.type() == QAccessible::TextCaretMoved) &&
               (!field.hasFocus() || announcedFocus_ != &field);
    }

    // The event as it is where the field shows its text, else a copy with its texts masked.
    void forwardMasked(QAccessibleEvent* event, QLineEdit* field) const
    {
        if (field->echoMode() == QLineEdit::Normal) {
            forward(event);
            return;
        }
        switch (event->type()) {
        case QAccessible::TextInserted: {
            const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
            forwardCopy<QAccessibleTextInsertEvent>(field, inserted->changePosition(), inserted->textInserted());
            return;
        }
        case QAccessible::TextRemoved: {
            const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
            forwardCopy<QAccessibleTextRemoveEvent>(field, removed->changePosition(), removed->textRemoved());
            return;
        }
        case QAccessible::TextUpdated: {
            const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
            forwardCopy<QAccessibleTextUpdateEvent>(field, updated->changePosition(), updated->textRemoved(),
                                                    updated->textInserted());
            return;
        }
        default:
            forward(event);  // caret and selection events carry positions only
            return;
        }
    }

    // An event of type Event from `field` at `position`, with each of `texts` masked.
    template <class Event, class... Texts>
    void forwardCopy(QLineEdit* field, int position, const Texts&... texts) const
    {
        Event masked(field, position, accessibleEventText(*field, texts)...);
        forward(&masked);
    }

    bool installed_ = false;
    QAccessible::UpdateHandler previous_ = nullptr;
    QPointer<QObject> announcedFocus_;  // the object whose focus screen readers were last told of
};

}  // namespace

QAccessibleInterface* accessibleInterface(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (asksFor<TForm1>(className) && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (asksFor<Announcer>(className))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    if (asksFor<QLineEdit>(className))
        return new AccessibleLineEdit(static_cast<QLineEdit*>(widget));
    if (asksFor<QMessageBox>(className))
        return new AccessibleMessageBox(static_cast<QMessageBox*>(widget));
    // Layout only (a "filler"): the page stack, and the status bar, which never shows a message.
    if ((asksFor<QStackedWidget>(className) && isPageStack(*widget)) || asksFor<QStatusBar>(className))
        return new QAccessibleWidget(widget, QAccessible::Client);
    return nullptr;
}

void installAccessibility()
{
    Q_ASSERT(QCoreApplication::instance() != nullptr);  // else Qt's factory would come first
    // A second install would make the filter its own predecessor and forward to itself.
    EventFilter& filter = EventFilter::instance();
    if (filter.installed())
        return;
    QAccessible::installFactory(&accessibleInterface);
    filter.install();
}

QString accessibleEventText(const QLineEdit& field, const QString& text)
{
    // Events mask with the character the field draws.
    return maskedText(field, text, QChar(field.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &field)));
}

}  // namespace korvanta
