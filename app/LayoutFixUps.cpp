// The layout's fix-ups for Qt (LayoutFixUps.h).

#include "LayoutFixUps.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace korvanta {

void fixUpLayout(QWidget& window, const QFont& face, QPlainTextEdit& memo)
{
    // Under an application style sheet the window's font does not reach controls that
    // were made without a parent and put in place afterwards (the pages of PageControl1
    // and all they hold): every control gets the face itself.
    for (QWidget* control : window.findChildren<QWidget*>())
        control->setFont(face);

    // The window is painted in the button-face colour; a style sheet may restyle it.
    window.setAttribute(Qt::WA_StyledBackground);
    window.setAutoFillBackground(true);
    window.setBackgroundRole(QPalette::Button);

    // A scroll bar that is always on is disabled while there is nothing to scroll, as the
    // native one is: the style then draws an empty track rather than a full-length handle.
    QScrollBar* memoBar = memo.verticalScrollBar();
    const auto disableIdleBar = [memoBar] { memoBar->setEnabled(memoBar->maximum() > memoBar->minimum()); };
    QObject::connect(memoBar, &QScrollBar::rangeChanged, memoBar, disableIdleBar);
    disableIdleBar();
}

void showAddress(QLabel& label, const QString& address)
{
    label.setText(address);
    const int needed = static_cast<int>(std::ceil(QFontMetricsF(label.font()).horizontalAdvance(address)));
    const int width = std::max(label.width(), needed + 2 * label.margin());
    label.resize(width, std::max(label.height(), label.heightForWidth(width)));
}

void centreOnScreen(QWidget& window)
{
    // The frame's size is known here where the platform tells it before the window is
    // mapped, and taken as nothing where it does not.
    if (const QScreen* where = window.screen()) {
        const QMargins frameMargins = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
        QRect frame = window.geometry().marginsAdded(frameMargins);
        frame.moveCenter(where->availableGeometry().center());
        window.move(frame.topLeft());  // a window's position is that of its frame
    }
}

}  // namespace korvanta
