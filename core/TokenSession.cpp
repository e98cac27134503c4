// One window's token requests (TokenSession.h): the checks at the click, the request made
// from the keys, the outcome turned into what the fields show, and closing.

#include "TokenSession.h"

#include "KeyCheck.h"
#include "MessageText.h"

#include <utility>

namespace korvanta {

TokenSession::RequestMaker requestsTo(std::string url, ExchangeLimits limits)
{
    return [url = std::move(url), limits](std::u16string_view apiKey, std::u16string_view secretKey) {
        return std::make_unique<TokenRequest>(apiKey, secretKey, url, limits);
    };
}

TokenSession::TokenSession() : TokenSession(requestsTo(defaultTokenUrl())) { }

TokenSession::TokenSession(RequestMaker makeRequest) : makeRequest_(std::move(makeRequest)) { }

TokenSession::~TokenSession()
{
    close();
}

TokenSession::Start TokenSession::start(std::u16string_view apiKey, std::u16string_view secretKey,
                                        Extraction extraction)
{
    if (busy())
        return Busy{};
    if (const auto message = emptyKeyMessage(apiKey, secretKey))
        return Message{std::u16string(*message)};
    try {
        request_ = makeRequest_(apiKey, secretKey);
    } catch (const std::exception& e) {
        return Message{messageText(e.what())};
    }
    extraction_ = extraction;
    return Started{request_};
}

void TokenSession::finish(const TokenRequest& request, std::exception_ptr failure, const Show& show)
{
    const TokenView::ReplyText replyText = [&request] { return request.DataString(); };
    finish(request, std::move(failure), replyText, show);
}

void TokenSession::finish(const TokenRequest& request, std::exception_ptr failure,
                          const TokenView::ReplyText& replyText, const Show& show)
{
    if (request_.get() != &request || showing_)
        return;  // cut off by close(), or not this session's
    // Busy until the outcome has been shown: a message box waits for the user, and a click
    // that slipped through meanwhile must not start the next request.
    struct Shown {
        TokenSession& session;
        ~Shown()
        {
            session.showing_ = false;
            session.request_.reset();
        }
    } shown{*this};
    showing_ = true;
    show(TokenView::of(extraction_, std::move(failure), replyText));
}

void TokenSession::close()
{
    if (!request_ || showing_)
        return;  // nothing under way, or its outcome is being shown right now
    request_->abort();
    request_.reset();
}

}  // namespace korvanta
