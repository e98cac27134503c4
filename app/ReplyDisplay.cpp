// How Memo1 is filled: a reply added as lines, with the wrap mode chosen so that a long
// unbroken stretch cannot make Qt's layout quadratic; a token request's outcome on it.

#include "ReplyDisplay.h"

#include "CoreText.h"
#include "TokenView.h"
#include "ToolTexts.h"

#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTextCursor>

#include <algorithm>

namespace korvanta {

qsizetype longestUnbreakableRun(const QString& text)
{
    // The same line-break opportunities the text layout uses (Unicode line breaking).
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype longest = 0;
    qsizetype from = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        longest = std::max(longest, at - from);
        from = at;
    }
    return std::max(longest, text.size() - from);
}

QTextOption::WrapMode replyWrapMode(const QString& reply)
{
    // A stretch that long fills whole lines either way; only the short words of the same
    // reply may then be cut at the edge instead of moving to the next line.
    return longestUnbreakableRun(reply) > kLongestRunWrappedAtWords ? QTextOption::WrapAnywhere
                                                                    : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

void addLine(QPlainTextEdit& memo, const QString& text)
{
    memo.moveCursor(QTextCursor::End);
    memo.insertPlainText(text + QLatin1Char('\n'));
}

void showReply(QPlainTextEdit& memo, const QString& reply)
{
    memo.clear();
    // Set while the field is empty, so nothing is laid out twice.
    memo.setWordWrapMode(replyWrapMode(reply));
    addLine(memo, reply);
}

void showReplyBox(QPlainTextEdit& memo, const TokenView& view)
{
    if (view.replyBox == TokenView::ReplyBox::Unchanged)
        return;
    memo.clear();
    if (view.replyBox == TokenView::ReplyBox::Reply)
        showReply(memo, qtext(view.reply));
    if (view.noTokenLine)
        addLine(memo, qtext(texts::kMsgNoToken));
}

}  // namespace korvanta
