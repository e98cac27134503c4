#pragma once
// The fixed texts only the Qt window and its start-up show or tell: the style's name and
// error box, the message box's button and what screen readers are told. The texts both
// windows share (the product's names, the maker's site, the token commands' messages) are
// the core's (core/ToolTexts.h, included here); the exchange's own texts are in
// token/Messages.h; the captions and accessible names of the controls are layout data in
// Unit1.ui.

#include "ToolTexts.h"

#include <QStringView>

namespace korvanta::texts {

inline constexpr QStringView kStyleName = u"Luna";

// What a screen reader is told of outcomes away from the focus.
inline constexpr QStringView kAnnounceGotToken = u"已获取Token";
inline constexpr QStringView kAnnounceNoToken{kMsgNoToken.data(), static_cast<qsizetype>(kMsgNoToken.size())};
inline constexpr QStringView kAnnouncePasted = u"已粘贴";
inline constexpr QStringView kAnnounceCopied = u"已复制Token";
inline constexpr QStringView kAnnounceNothingToCopy = u"没有Token可复制";
inline constexpr QStringView kAnnounceRequesting = u"正在获取Token…";

// What the page tabs tell a screen reader on arrival: how many pages and their captions.
inline constexpr QStringView kAnnouncePageTabs = u"共%1页：%2";  // %1: the count, %2: the captions
inline constexpr QStringView kPageCaptionSeparator = u"、";

// Message boxes.
inline constexpr QStringView kOkButton = u"OK";
inline constexpr QStringView kStyleErrorTitle = u"Error";
inline constexpr QStringView kStyleNotFound = u"Style '%1' not found";  // %1: the style's name
inline constexpr QStringView kStyleErrorButton = u"&Close";

}  // namespace korvanta::texts
