#pragma once
// 软件更新's link: the maker's site with the software name and the version in its query, so
// the site can offer a newer version.

#include <string>
#include <string_view>

namespace korvanta {

// "http://" maker host "/?v=" + `softName` + `version`, both as they are: the version text
// goes into the query exactly as the field holds it, with no escaping (a window that opens
// it reads it tolerantly, as a browser's address bar would). Built at each click, so a
// version changed meanwhile is the one sent.
std::u16string updateLink(std::u16string_view softName, std::u16string_view version);

}  // namespace korvanta
