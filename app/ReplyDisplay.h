#pragma once
// How Memo1 shows a reply: its text added as lines, wrapped so that laying it out stays
// quick whatever the endpoint sends (a success body may be up to 1 MiB), and what a token
// request's outcome makes of it (core/TokenView.h).

#include <QString>
#include <QTextOption>

class QPlainTextEdit;

namespace korvanta {

struct TokenView;

// A reply holding a stretch longer than this (UTF-16 units) in which no line may be broken
// is wrapped anywhere rather than at words. Word wrapping looks for the end of the stretch
// again on every line it breaks inside it, so its work grows with the square of the
// stretch: a 1 MiB line would hold the window for a minute and more. A real reply's longest
// stretch (the token) is under a hundred units; at this bound a 1 MiB reply wrapped at
// words still shows in about half a second.
inline constexpr qsizetype kLongestRunWrappedAtWords = 2048;

// The longest stretch of `text` that holds no line-break opportunity, in UTF-16 units.
qsizetype longestUnbreakableRun(const QString& text);

// The wrap Memo1 uses for `reply`: at words (an ordinary reply, the look of a native
// multi-line edit), or anywhere when a stretch is too long for word wrapping.
QTextOption::WrapMode replyWrapMode(const QString& reply);

// Adds one line to a multi-line field the way its line list does: the text and a line
// break at the end, so each addition, even an empty one, is a line of its own and the
// next one starts below it. Breaks inside the text (CR LF, CR, LF) show as lines too.
// The caret follows to the end and is kept in view.
void addLine(QPlainTextEdit& memo, const QString& text);

// Replaces what `memo` shows with `reply` as one addition, wrapped as replyWrapMode says.
void showReply(QPlainTextEdit& memo, const QString& reply);

// Memo1 as a token request's outcome has it: kept, emptied, or the reply shown by
// showReply() (its wrap chosen for the reply alone) with the line 无法获取token added below.
void showReplyBox(QPlainTextEdit& memo, const TokenView& view);

}  // namespace korvanta
