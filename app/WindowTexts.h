#pragma once
// Every fixed text the window and start-up show or tell, in one place (the exchange's own
// texts are in token/Messages.h; the captions and accessible names of the controls are
// layout data in Unit1.ui).

#include <QStringView>

namespace korvanta::texts {

// The two names of the product. They differ because they serve two readers: the title is
// what the user sees (the window's caption, the first page, the boxes' caption), the
// software name is what the maker's site files the product under, so the update link
// sends it (with the version) and the site finds the right download whatever the title.
inline constexpr QStringView kSoftName = u"Velmorin";   // the update link's
inline constexpr QStringView kSoftTitle = u"Korvanta";  // the window title's
inline constexpr QStringView kApplicationTitle = kSoftTitle;
inline constexpr QStringView kStyleName = u"Luna";

// The maker's site: the About page shows the address, the update link adds the query.
inline constexpr QStringView kMakerAddress = u"http://" KORVANTA_MAKER_HOST "/";
inline constexpr QStringView kUpdateLinkPrefix = u"http://" KORVANTA_MAKER_HOST "/?v=";

// The token commands.
inline constexpr QStringView kMsgFillApiKey = u"请填写ApiKey.";
inline constexpr QStringView kMsgFillSecretKey = u"请填写SecretKey.";
inline constexpr QStringView kMsgNoToken = u"无法获取token";  // a line in the reply display
inline constexpr QStringView kMsgCannotGetToken = u"Cannot get token!";

// What a screen reader is told of outcomes away from the focus.
inline constexpr QStringView kAnnounceGotToken = u"已获取Token";
inline constexpr QStringView kAnnounceNoToken = kMsgNoToken;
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
