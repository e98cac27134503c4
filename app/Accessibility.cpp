#include "Accessibility.h"

#include "Announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QStyle>
#include <QTabWidget>

namespace korvanta {

namespace {

// A single-line field as Qt 6.4 presents it, but with its text attributes reported as one
// run over the whole text. Qt reports an empty run at every offset (start = end = offset),
// and a screen reader that builds the line from the runs reads the text twice, the second
// time short of its last characters. Qt offers no way to change that short of an
// interface of one's own; everything else here is what Qt's own does.
class AccessibleLineEdit : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit AccessibleLineEdit(QLineEdit* field) : QAccessibleWidget(field, QAccessible::EditableText) { }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text;
        if (kind == QAccessible::Value && field()->echoMode() == QLineEdit::Normal)
            text = field()->text();
        else if (kind == QAccessible::Value && field()->echoMode() != QLineEdit::NoEcho)
            text = QString(field()->text().size(), QLatin1Char('*'));
        if (text.isEmpty())
            text = QAccessibleWidget::text(kind);
        if (text.isEmpty() && kind == QAccessible::Description)
            text = field()->placeholderText();
        return text;
    }

    QAccessible::State state() const override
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

    // Text: a field that hides its text gives none of it.
    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset > endOffset || !showsText())
            return QString();
        return field()->text().mid(startOffset, endOffset - startOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override
    {
        return showsText() ? QAccessibleTextInterface::textBeforeOffset(offset, boundary, startOffset, endOffset)
                           : noText(startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override
    {
        return showsText() ? QAccessibleTextInterface::textAfterOffset(offset, boundary, startOffset, endOffset)
                           : noText(startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override
    {
        return showsText() ? QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset)
                           : noText(startOffset, endOffset);
    }
    int characterCount() const override { return static_cast<int>(field()->text().size()); }

    // The field has one face throughout: one run of no attributes over the whole text.
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        const int length = characterCount();
        const bool inside = offset >= 0 && offset <= length;
        *startOffset = inside ? 0 : -1;
        *endOffset = inside ? length : -1;
        return QString();
    }

    // Selection and caret.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !field()->hasSelectedText())
            return;
        *startOffset = field()->selectionStart();
        *endOffset = field()->selectionEnd();
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            field()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            field()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }

    // Geometry, on the screen.
    QRect characterRect(int offset) const override
    {
        const QString shown = field()->displayText();
        if (offset < 0 || offset >= shown.size())
            return QRect();
        const QRect caret = field()->inputMethodQuery(Qt::ImCursorRectangle, offset).toRect();
        const int width = QFontMetrics(field()->font()).horizontalAdvance(shown.at(offset));
        return QRect(field()->mapToGlobal(caret.topLeft()), QSize(width, caret.height()));
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return field()->cursorPositionAt(field()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        Q_UNUSED(startIndex);
        field()->setCursorPosition(endIndex);
    }

    // Editing.
    void deleteText(int startOffset, int endOffset) override
    {
        field()->setText(field()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString& text) override
    {
        field()->setText(field()->text().insert(offset, text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        field()->setText(field()->text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    QLineEdit* field() const { return static_cast<QLineEdit*>(widget()); }
    bool showsText() const { return field()->echoMode() == QLineEdit::Normal; }
    static QString noText(int* startOffset, int* endOffset)
    {
        *startOffset = *endOffset = -1;
        return QString();
    }
};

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
    // A factory installed before the application object exists is asked after the one
    // QApplication installs for the widgets Qt ships, which answers for the line edits and
    // the page stack itself: installed again once the application exists, ours comes first.
    QAccessible::removeFactory(&windowInterfaces);
    QAccessible::installFactory(&windowInterfaces);
    static bool handlerInstalled = false;
    if (handlerInstalled)
        return;
    handlerInstalled = true;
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
