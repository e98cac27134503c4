// The token buttons of the Qt window (TokenCommands.h): the session's start and finish on
// BackgroundTask, and its views on Memo1, Edit_token, the announcer and the message box.

#include "TokenCommands.h"

#include "Announcer.h"
#include "CoreText.h"
#include "MessageBox.h"
#include "ReplyDisplay.h"
#include "WindowTexts.h"
#include "ui_Unit1.h"

#include <memory>
#include <utility>
#include <variant>

namespace korvanta {

TokenCommands::TokenCommands(QWidget& window, Ui::TForm1& ui, Announcer& announcer,
                             TokenSession::RequestMaker makeRequest)
    : ui_(ui),
      announcer_(announcer),
      session_(std::move(makeRequest)),
      busy_(window, {ui.Button6, ui.Button7})
{ }

TokenCommands::~TokenCommands()
{
    stop();
}

void TokenCommands::start(Extraction extraction)
{
    const QString apiKey = ui_.Edit_ApiKey->text();
    const QString secretKey = ui_.Edit_SecretKey->text();
    const auto start = session_.start(coreText(apiKey), coreText(secretKey), extraction);
    if (const auto* message = std::get_if<TokenSession::Message>(&start))
        showMessage(qtext(message->text));
    const auto* started = std::get_if<TokenSession::Started>(&start);
    if (!started)
        return;  // a key is empty, or a click queued while a request runs starts nothing

    busy_.setTokenButtonsEnabled(session_.tokenButtonsEnabled());
    const std::shared_ptr<TokenRequest> request = started->request;
    const bool running =
        task_.start([request] { request->Post(); }, [this] { session_.close(); },
                    [this, request](std::exception_ptr failure) { finish(*request, std::move(failure)); });
    if (!running) {  // a run still under way (none can be while the session was idle): nothing starts
        session_.close();
        busy_.setTokenButtonsEnabled(session_.tokenButtonsEnabled());
        return;
    }
    // After the focus has moved to the window, whose presentation would cut it short.
    announcer_.announce(texts::kAnnounceRequesting.toString());
}

void TokenCommands::finish(const TokenRequest& request, std::exception_ptr failure)
{
    busy_.restoreCursor();  // before a box opens, which waits for the user
    announcer_.withdraw();  // "requesting" no longer holds; the outcome speaks next
    session_.finish(request, std::move(failure), [this](const TokenView& view) { show(view); });
    busy_.setTokenButtonsEnabled(session_.tokenButtonsEnabled());
}

void TokenCommands::show(const TokenView& view)
{
    showReplyBox(*ui_.Memo1, view);
    // The token field and the reply box do not have the focus: a screen reader is told what
    // came of the click (a box speaks for itself).
    if (view.noTokenLine)
        announcer_.announce(texts::kAnnounceNoToken.toString());
    if (view.token) {
        // Shown from its start, as a native edit shows a text set into it.
        ui_.Edit_token->setText(qtext(*view.token));
        ui_.Edit_token->setCursorPosition(0);
        announcer_.announce((view.token->empty() ? texts::kAnnounceNoToken : texts::kAnnounceGotToken).toString());
    }
    if (view.message)
        showMessage(qtext(*view.message));
}

void TokenCommands::stop()
{
    if (!task_.running())
        return;      // nothing under way, or its outcome is being shown right now
    task_.cancel();  // closes the session: the request is aborted at once, its outcome dropped
    busy_.forgetFocus();
    busy_.setTokenButtonsEnabled(session_.tokenButtonsEnabled());
}

}  // namespace korvanta
