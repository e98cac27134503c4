#pragma once
// BusyState: the window while a token request runs, as a Qt window shows it. The token
// session (core/TokenSession.h) says whether the token buttons are enabled; this is what
// goes with that in Qt: the focus and the cursor.
//
// - Disabling: disabling the focused token button would push the focus on to the next
//   control, the secret key field with all of its text selected, where the next key typed
//   replaces the key. The window itself holds the focus instead: keys typed meanwhile reach
//   no field, and Tab still moves on. The wait cursor shows.
// - Enabling: the cursor is restored, and the focus comes back to the button it left
//   unless the user has put it somewhere else meanwhile (or the window is closing).

#include <QList>
#include <QPointer>
#include <QWidget>

namespace korvanta {

class BusyState {
public:
    BusyState(QWidget& window, QList<QWidget*> tokenButtons);
    ~BusyState();  // the cursor restored
    BusyState(const BusyState&) = delete;
    BusyState& operator=(const BusyState&) = delete;

    void setTokenButtonsEnabled(bool enabled);
    // The wait cursor ends before a box opens, which waits for the user.
    void restoreCursor();
    // The focus stays wherever it is when the buttons come back: the window is closing.
    void forgetFocus();

private:
    QWidget& window_;
    QList<QWidget*> buttons_;
    bool waitCursor_ = false;
    QPointer<QWidget> refocus_;  // the token button the focus left when it was disabled
    QPointer<QWidget> movedFocus_;
};

}  // namespace korvanta
