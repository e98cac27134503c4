#pragma once
// TokenSession: one window's token requests, one at a time, from the click to what each
// field shows. The window drives it from its UI thread and runs the blocking exchange on
// a thread of its own (the Qt window through BackgroundTask, the Win32 one through its
// own thread and messages); the session itself never blocks and starts no thread.
//
// - start(apiKey, secretKey, extraction) at a token button's click, with the key fields'
//   texts as they are at that moment: Busy while a request is under way or its outcome
//   is being shown (a click that slipped through starts nothing); Message when a key is
//   empty (KeyCheck.h) or the request could not be made, for the message box; otherwise
//   Started with the request, whose Post() the window runs off its UI thread.
// - finish(request, failure, show) back on the UI thread when Post() has returned or
//   thrown: `show` is handed what each field shows now (TokenView.h) while the session
//   still counts as busy, then the session lets the request go and is idle.
// - close() when the window closes or is destroyed: a running request is aborted at once
//   (its Post() ends promptly on its thread) and let go; nothing is ever shown for it, and
//   a finish() that still arrives for it does nothing.
// - Both token buttons are enabled exactly while the session is idle.
//
// The request is shared with the window's thread, so the thread may still end it after the
// session has let it go; it is released when the last of them is done with it.

#include "Extraction.h"
#include "TokenRequest.h"
#include "TokenView.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace korvanta {

class TokenSession {
public:
    // Makes the request of one click from the key texts.
    using RequestMaker =
        std::function<std::unique_ptr<TokenRequest>(std::u16string_view apiKey, std::u16string_view secretKey)>;
    using Show = std::function<void(const TokenView& view)>;

    struct Busy { };
    struct Message {
        std::u16string text;
    };
    struct Started {
        std::shared_ptr<TokenRequest> request;
    };
    using Start = std::variant<Busy, Message, Started>;

    // The product's endpoint and limits.
    TokenSession();
    // Tests hand in requests to an endpoint of their own (requestsTo).
    explicit TokenSession(RequestMaker makeRequest);
    // Closes.
    ~TokenSession();
    TokenSession(const TokenSession&) = delete;
    TokenSession& operator=(const TokenSession&) = delete;

    Start start(std::u16string_view apiKey, std::u16string_view secretKey, Extraction extraction);

    // `failure` is what request.Post() threw, null when it returned.
    void finish(const TokenRequest& request, std::exception_ptr failure, const Show& show);
    // The same with the reply's text read by `replyText` in place of the request's own
    // DataString(): for a reply that reached the request's body another way (the tests'
    // in-memory connection).
    void finish(const TokenRequest& request, std::exception_ptr failure, const TokenView::ReplyText& replyText,
                const Show& show);

    void close();

    // From a start() that returned Started until its outcome has been shown or close().
    bool busy() const { return request_ != nullptr; }
    bool tokenButtonsEnabled() const { return !busy(); }

private:
    RequestMaker makeRequest_;
    std::shared_ptr<TokenRequest> request_;  // the request under way or being shown
    Extraction extraction_ = kButton6Extraction;
    bool showing_ = false;  // finish() is in `show`: the request has ended, nothing to abort
};

// Requests to `url` ("https://host[:port]/path") with `limits`.
TokenSession::RequestMaker requestsTo(std::string url, ExchangeLimits limits = {});

}  // namespace korvanta
