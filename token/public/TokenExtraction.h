#pragma once
// The two ways the commands pick the access token out of the reply text.
// Texts are UTF-16; positions and lengths count UTF-16 code units.

#include <optional>
#include <string>
#include <string_view>

namespace korvanta {

inline constexpr char16_t kAccessTokenKey[] = u"access_token";
inline constexpr std::size_t kExtractionWindow = 255;

// Positional scan: nullopt when the reply holds no "access_token"; otherwise, within
// a 255-unit window starting there, the text after the first ':' and then the first
// '"', up to the next '"' (empty when none is left).
std::optional<std::u16string> extractTokenByPosition(std::u16string_view reply);

// First match of  access_token":"(.*?)"  (any-newline '.' that stops at line breaks,
// case-sensitive, non-empty overall match): capture group 1, or nullopt.
std::optional<std::u16string> extractTokenByPattern(std::u16string_view reply);

}  // namespace korvanta
