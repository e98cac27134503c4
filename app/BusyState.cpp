// The window's focus and cursor while a token request runs (BusyState.h).

#include "BusyState.h"

#include <QGuiApplication>

#include <utility>

namespace korvanta {

BusyState::BusyState(QWidget& window, QList<QWidget*> tokenButtons) : window_(window), buttons_(std::move(tokenButtons))
{ }

BusyState::~BusyState()
{
    restoreCursor();
}

void BusyState::setTokenButtonsEnabled(bool enabled)
{
    if (!enabled) {
        QWidget* focused = window_.focusWidget();
        const bool onTokenButton = buttons_.contains(focused);
        if (onTokenButton)
            window_.setFocus(Qt::OtherFocusReason);
        for (QWidget* button : std::as_const(buttons_))
            button->setEnabled(false);
        refocus_ = onTokenButton ? focused : nullptr;
        movedFocus_ = window_.focusWidget();
        if (!waitCursor_) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            waitCursor_ = true;
        }
        return;
    }

    restoreCursor();
    for (QWidget* button : std::as_const(buttons_))
        button->setEnabled(true);
    if (refocus_ && window_.focusWidget() == movedFocus_)
        refocus_->setFocus(Qt::OtherFocusReason);
    refocus_ = nullptr;
    movedFocus_ = nullptr;
}

void BusyState::restoreCursor()
{
    if (!waitCursor_)
        return;
    QGuiApplication::restoreOverrideCursor();
    waitCursor_ = false;
}

void BusyState::forgetFocus()
{
    refocus_ = nullptr;
}

}  // namespace korvanta
