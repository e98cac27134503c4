#pragma once
// The fixed texts both windows show, in one place, as UTF-16 (what QString and Win32's wide
// strings both hold): the product's two names, the maker's site and the token commands'
// messages. Texts of one toolkit alone (its style, what it tells screen readers) stay with
// that window; the exchange's own texts are in token/Messages.h; the controls' captions
// are layout data of each window.

#include "KorvantaIdentity.h"

#include <string_view>

namespace korvanta::texts {

// The two names of the product. They differ because they serve two readers: the title is
// what the user sees (the window's caption, the first page, the boxes' caption), the
// software name is what the maker's site files the product under, so the update link
// sends it (with the version) and the site finds the right download whatever the title.
inline constexpr std::u16string_view kSoftName = u"Velmorin";   // the update link's
inline constexpr std::u16string_view kSoftTitle = u"" KORVANTA_SOFT_TITLE;  // the window title's (Identity.cmake)
inline constexpr std::u16string_view kApplicationTitle = kSoftTitle;

// The maker's site: the About page shows the address, the update link adds the query.
inline constexpr std::u16string_view kMakerAddress = u"http://" KORVANTA_MAKER_HOST "/";
inline constexpr std::u16string_view kUpdateLinkPrefix = u"http://" KORVANTA_MAKER_HOST "/?v=";

// The token commands.
inline constexpr std::u16string_view kMsgFillApiKey = u"请填写ApiKey.";
inline constexpr std::u16string_view kMsgFillSecretKey = u"请填写SecretKey.";
inline constexpr std::u16string_view kMsgNoToken = u"无法获取token";  // a line in the reply display
inline constexpr std::u16string_view kMsgCannotGetToken = u"Cannot get token!";

}  // namespace korvanta::texts
