#pragma once
// TokenCommands: the Qt window's token buttons (获取Token, Button6, and the hidden Button7)
// on the token session (core/TokenSession.h).
//
// The session checks the keys, makes the request and says what each field shows once it
// has ended (TokenView.h). What this adds is the Qt window's own: a BackgroundTask runs the
// request's blocking Post() off the UI thread and calls back on it; BusyState keeps the
// focus and the cursor while the session has the token buttons disabled; the Announcer
// tells a screen reader what happens away from the focus; messages go to the message box.

#include "BackgroundTask.h"
#include "BusyState.h"
#include "TokenSession.h"

#include <exception>

class QWidget;

namespace Ui {
class TForm1;
}

namespace korvanta {

class Announcer;

class TokenCommands {
public:
    // The controls are the window's (`ui` its layout), and outlive the commands.
    TokenCommands(QWidget& window, Ui::TForm1& ui, Announcer& announcer, TokenSession::RequestMaker makeRequest);
    ~TokenCommands();  // stops
    TokenCommands(const TokenCommands&) = delete;
    TokenCommands& operator=(const TokenCommands&) = delete;

    // A token button's click, with the key fields' texts as they are now.
    void start(Extraction extraction);
    // The window closes: a running request is aborted at once and nothing is shown for it.
    // While an outcome is being shown there is nothing to stop.
    void stop();
    // From a click that passed its checks until its outcome has been shown.
    bool running() const { return session_.busy(); }

private:
    void finish(const TokenRequest& request, std::exception_ptr failure);
    void show(const TokenView& view);

    Ui::TForm1& ui_;
    Announcer& announcer_;
    TokenSession session_;
    BackgroundTask task_;  // after the session: ends first, and cancelled it closes the session
    BusyState busy_;
};

}  // namespace korvanta
