#pragma once
// The empty-key checks of both token buttons, made on the key fields' texts at the click
// before anything is made or sent.

#include <optional>
#include <string_view>

namespace korvanta {

// The message the box shows for these keys, or nullopt when both are filled. The API key
// is checked first: with both empty, only its message is shown.
std::optional<std::u16string_view> emptyKeyMessage(std::u16string_view apiKey, std::u16string_view secretKey);

}  // namespace korvanta
