#pragma once
// Unit1: the main window TForm1 and the handlers of its buttons.
//
// Data flow. Every click lands in its handler (ButtonNClick) on the UI thread; the
// layout (Unit1.ui) wires each button to its handler. Exit, paste and update work on the
// fields, the clipboard and the desktop's URL handler directly; copy hands the token to
// SecretClipboard, which marks it secret. The two token handlers check the key fields,
// make one korvanta::TokenRequest from them and hand its blocking Post() to a
// korvanta::BackgroundTask, with Button6/Button7 disabled meanwhile.
// The task calls finishTokenRequest() back on the UI thread, which fills Memo1 with the
// reply text and Edit_token with the token picked out of it (positional scan for
// Button6, pattern for Button7), or shows the failure's text in the message box. The
// request is released when that step ends; nothing survives into the next click.
//
// Tab order: the tab stops in Unit1.ui are listed from inside the page control onwards
// (Edit_ApiKey ... Memo1, the About page's address Label1, then Button1, Button2,
// PageControl1, Edit_SoftVer). Listing
// them from Button1 would put PageControl1 right before one of its own descendants,
// which Qt's setTabOrder resolves by dropping controls from the chain.
//
// Keyboard and screen readers: a focused button clicks on Enter too (EnterClicksButton.h),
// a key field keeps its selection for the paste buttons (KeptSelection.h); while
// a request runs the window itself holds the focus rather than a key field; outcomes
// away from the focus (token, paste, copy) go to the Announcer; Accessibility.h says what
// else the window tells assistive technology.
//
// Lifetime: closing or destroying the window cancels the task, which aborts the request
// and drops its outcome (BackgroundTask.h), and takes back the token it copied if the
// clipboard still holds it (SecretClipboard.h).

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class QLineEdit;

namespace korvanta {
class Announcer;
class BackgroundTask;
class KeptSelection;
class SecretClipboard;
class TokenRequest;
}  // namespace korvanta

namespace Ui {
class TForm1;
}

// The tool's short software name and display title (WindowTexts.h). Module-level texts
// that live longer than the window, not constants: FormCreate sets them, the update link
// and the caption read them, and start-up clears them when the tool ends, so they are
// empty before the window exists and after it is gone, as the tool has always had them.
extern QString SoftName;
extern QString SoftTitle;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Makes the request of one token click from the key fields' texts.
    using RequestMaker =
        std::function<std::unique_ptr<korvanta::TokenRequest>(const QString& apiKey, const QString& secretKey)>;

    // The product's endpoint and limits.
    explicit TForm1(QWidget* parent = nullptr);
    // Tests hand in requests to a loopback endpoint with short limits.
    explicit TForm1(RequestMaker makeRequest, QWidget* parent = nullptr);
    ~TForm1() override;

    // True from a token click that passed its checks until its outcome has been shown.
    bool tokenRequestRunning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;  // the page tabs' focus

private slots:
    void Button1Click();  // exit
    void Button2Click();  // update link
    void Button3Click();  // paste into Edit_ApiKey
    void Button4Click();  // paste into Edit_SecretKey
    void Button5Click();  // copy the token
    void Button6Click();  // token request, positional scan
    void Button7Click();  // token request, pattern

private:
    enum class Extraction { Position, Pattern };

    void FormCreate();
    QString pageTabsSummary() const;  // how many pages there are, and their captions
    void pasteInto(QLineEdit* field, korvanta::KeptSelection& kept);
    void startTokenRequest(Extraction extraction);
    void finishTokenRequest(std::exception_ptr failure);
    void setToken(const QString& token);
    void stopTokenRequest();
    void setBusy(bool busy);
    void restoreCursor();

    std::unique_ptr<Ui::TForm1> ui;
    RequestMaker makeRequest_;  // the endpoint and limits the window was made with

    korvanta::KeptSelection* apiKeySelection_ = nullptr;  // owned by the fields
    korvanta::KeptSelection* secretKeySelection_ = nullptr;

    // The click under way: its request, the task running Post() and which extraction follows.
    std::unique_ptr<korvanta::TokenRequest> request_;
    std::unique_ptr<korvanta::BackgroundTask> task_;
    Extraction extraction_ = Extraction::Position;
    bool waitCursor_ = false;
    bool centred_ = false;
    QPointer<QWidget> refocus_;  // the token button the focus left when it was disabled
    QPointer<QWidget> movedFocus_;
    korvanta::Announcer* announcer_ = nullptr;              // outcomes away from the focus, for screen readers
    korvanta::SecretClipboard* secretClipboard_ = nullptr;  // the token on the clipboard, marked
};
