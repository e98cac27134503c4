#pragma once
// Unit1: the main window TForm1, a view of the token session, and the handlers of its buttons.
//
// Data flow. Every click lands in its handler (ButtonNClick) on the UI thread; the layout
// (Unit1.ui) wires each button to its handler. Exit, paste and update work on the fields,
// the clipboard and the desktop's URL handler directly (the link is the core's,
// UpdateLink.h); copy hands the token to SecretClipboard, which marks it secret. The two
// token handlers go to korvanta::TokenCommands: its korvanta::TokenSession (core/) checks
// the key fields' texts and makes the request, a korvanta::BackgroundTask runs its
// blocking Post() with the token buttons disabled meanwhile (BusyState.h) and calls back
// on the UI thread, where the session turns the outcome into what Memo1, Edit_token and
// the message box show (TokenView.h: the reply text, the token by positional scan for
// Button6 or by pattern for Button7, or the failure's text) and lets the request go once
// that is shown; nothing survives into the next click.
//
// Tab order: the tab stops in Unit1.ui are listed from inside the page control onwards
// (Edit_ApiKey ... Memo1, the About page's address Label1, then Button1, Button2,
// PageControl1, Edit_SoftVer). Listing
// them from Button1 would put PageControl1 right before one of its own descendants,
// which Qt's setTabOrder resolves by dropping controls from the chain.
//
// Keyboard and screen readers: a focused button clicks on Enter too (EnterClicksButton.h),
// a key field keeps its selection for the paste buttons (KeptSelection.h); while
// a request runs the window itself holds the focus rather than a key field (BusyState.h);
// outcomes away from the focus (token, paste, copy, the page shown) go to the Announcer
// (PageTabAnnouncer.h for the pages); Accessibility.h says what else the window tells
// assistive technology.
//
// Lifetime: closing or destroying the window stops the token commands: the request is
// aborted and its outcome dropped (TokenCommands.h). The token it copied is taken back if
// the clipboard still holds it (SecretClipboard.h).

#include "TokenSession.h"

#include <QString>
#include <QWidget>

#include <memory>

class QLineEdit;

namespace korvanta {
class Announcer;
class KeptSelection;
class SecretClipboard;
class TokenCommands;
}  // namespace korvanta

namespace Ui {
class TForm1;
}

// The tool's short software name and display title (ToolTexts.h). Module-level texts
// that live longer than the window, not constants: FormCreate sets them, the update link
// and the caption read them, and start-up clears them when the tool ends, so they are
// empty before the window exists and after it is gone, as the tool has always had them.
extern QString SoftName;
extern QString SoftTitle;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Makes the request of one token click from the key fields' texts.
    using RequestMaker = korvanta::TokenSession::RequestMaker;

    // The product's endpoint and limits.
    explicit TForm1(QWidget* parent = nullptr);
    // Tests hand in requests to a loopback endpoint with short limits (korvanta::requestsTo).
    explicit TForm1(RequestMaker makeRequest, QWidget* parent = nullptr);
    ~TForm1() override;

    // True from a token click that passed its checks until its outcome has been shown.
    bool tokenRequestRunning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void Button1Click();  // exit
    void Button2Click();  // update link
    void Button3Click();  // paste into Edit_ApiKey
    void Button4Click();  // paste into Edit_SecretKey
    void Button5Click();  // copy the token
    void Button6Click();  // token request, positional scan
    void Button7Click();  // token request, pattern

private:
    void FormCreate();
    void pasteInto(QLineEdit* field, korvanta::KeptSelection& kept);

    std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<korvanta::TokenCommands> tokens_;  // Button6 and Button7

    korvanta::KeptSelection* apiKeySelection_ = nullptr;  // owned by the fields
    korvanta::KeptSelection* secretKeySelection_ = nullptr;
    korvanta::Announcer* announcer_ = nullptr;              // outcomes away from the focus, for screen readers
    korvanta::SecretClipboard* secretClipboard_ = nullptr;  // the token on the clipboard, marked
    bool centred_ = false;
};
