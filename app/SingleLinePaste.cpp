// The first-line paste rule of the key fields, and the filter that routes every way into a
// field (keys, context menu, middle click) through it.

#include "SingleLinePaste.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace korvanta {

namespace {

class FirstLinePaste : public QObject {
public:
    explicit FirstLinePaste(QLineEdit& field) : QObject(&field), field_(field) { field.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &field_)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
                pasteFirstLine(field_);
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            // The field has already put the caret where the middle button went down.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
                QGuiApplication::clipboard()->supportsSelection()) {
                if (!field_.isReadOnly()) {
                    field_.deselect();
                    pasteFirstLine(field_, QClipboard::Selection);
                }
                return true;
            }
            return false;
        case QEvent::ContextMenu:
            if (field_.contextMenuPolicy() != Qt::DefaultContextMenu)
                return false;
            showContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        default:
            return false;
        }
    }

private:
    // The field's own menu, with its Paste taking the first line.
    void showContextMenu(const QPoint& where)
    {
        QMenu* menu = field_.createStandardContextMenu();
        if (!menu)
            return;
        if (QAction* paste = pasteAction(*menu)) {
            QObject::disconnect(paste, &QAction::triggered, &field_, nullptr);
            QLineEdit* field = &field_;
            QObject::connect(paste, &QAction::triggered, field, [field] { pasteFirstLine(*field); });
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(where);
    }

    // Later Qt versions name the menu's actions; before that the paste entry is known by
    // its (translated) text, which QLineEdit makes of "&Paste" and the shortcut.
    static QAction* pasteAction(const QMenu& menu)
    {
        if (auto* named = menu.findChild<QAction*>(QStringLiteral("edit-paste")))
            return named;
        const QString text = QLineEdit::tr("&Paste");
        for (QAction* action : menu.actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0) == text)
                return action;
        }
        return nullptr;
    }

    QLineEdit& field_;
};

}  // namespace

QString firstLine(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n'))
            return text.left(i);
    }
    return text;
}

QString pasteFirstLine(QLineEdit& field, QClipboard::Mode mode)
{
    if (field.isReadOnly())
        return QString();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data || !data->hasText())
        return QString();
    const QString line = firstLine(data->text());
    field.insert(line);
    return line;
}

void keepPastesToFirstLine(QLineEdit& field)
{
    new FirstLinePaste(field);
}

}  // namespace korvanta
