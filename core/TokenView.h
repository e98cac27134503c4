#pragma once
// What each field of the window shows once a token request has ended: the reply box
// (Memo1), the token field (Edit_token) and the message box, from how the exchange ended
// and which extraction the button uses.
//
// The rules, in the order a window applies them:
// - The exchange failed: the message box shows its text; the reply box and the token
//   field keep what they showed.
// - The reply is not valid UTF-8 (its DataString fails): the reply box is emptied, the
//   message box shows the decoding failure; the token field keeps its text.
// - Otherwise the reply box shows the reply as one addition (a leading byte-order mark is
//   the reply's first character and is shown), and then
//   - a token found (empty or not) goes into the token field;
//   - no token, positional scan (Button6): the line 无法获取token is added below the reply;
//   - no token, pattern (Button7): the message box shows "Cannot get token!".
//   Both keep the token field's earlier text.

#include "Extraction.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace korvanta {

struct TokenView {
    enum class ReplyBox {
        Unchanged,  // keeps what it showed
        Cleared,    // emptied, and nothing added
        Reply,      // emptied, then `reply` added as a line of its own
    };

    ReplyBox replyBox = ReplyBox::Unchanged;
    std::u16string reply;                   // with ReplyBox::Reply: the reply's text exactly
    bool noTokenLine = false;               // texts::kMsgNoToken is added as a line below the reply
    std::optional<std::u16string> token;    // the token field's new text; nullopt: it keeps its own
    std::optional<std::u16string> message;  // the message box's text, shown after the fields are set

    // Reads the reply's text as TokenRequest::DataString() does: strictly decoded, throwing
    // ExchangeError when it is not valid UTF-8.
    using ReplyText = std::function<std::u16string()>;

    // The view of an exchange that ended with `failure` (what Post() threw; null when it
    // returned), whose reply `replyText` reads. A failure that is no std::exception is no
    // outcome the window can show: it is thrown on.
    static TokenView of(Extraction extraction, std::exception_ptr failure, const ReplyText& replyText);
};

}  // namespace korvanta
