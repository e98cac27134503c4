// The window's Enter rule for buttons: one small event filter per button, installed by
// the window for each of its push buttons (Unit1.cpp).

#include "EnterClicksButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace korvanta {

namespace {

class EnterClicks : public QObject {
public:
    explicit EnterClicks(QPushButton& button) : QObject(&button), button_(button) { button.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &button_ || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter || key->isAutoRepeat() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        button_.click();
        return true;
    }

private:
    QPushButton& button_;
};

}  // namespace

void clickOnEnter(QPushButton& button)
{
    new EnterClicks(button);
}

}  // namespace korvanta
