// What the fields show after a token request (TokenView.h): the rules of the old window's
// outcome handler, step for step, as data.

#include "TokenView.h"

#include "MessageText.h"
#include "ToolTexts.h"

namespace korvanta {

TokenView TokenView::of(Extraction extraction, std::exception_ptr failure, const ReplyText& replyText)
{
    TokenView view;
    // One handler for every failure, as the window always had it: each one after the
    // reply box was touched leaves it as far as it got.
    try {
        if (failure)
            std::rethrow_exception(failure);
        view.replyBox = ReplyBox::Cleared;  // stays empty when the reply is not valid UTF-8
        view.reply = replyText();
        view.replyBox = ReplyBox::Reply;
        if (auto token = extractToken(extraction, view.reply))
            view.token = std::move(*token);
        else if (extraction == Extraction::Position)
            view.noTokenLine = true;
        else
            view.message = std::u16string(texts::kMsgCannotGetToken);
    } catch (const std::exception& e) {
        view.message = messageText(e.what());
    }
    return view;
}

}  // namespace korvanta
