#pragma once
// Which of the two token extractions (TokenExtraction.h) a token button uses: 获取Token
// (Button6) the positional scan, the hidden Button7 the pattern. What each does when the
// reply holds no token differs too (TokenView.h).

#include <optional>
#include <string>
#include <string_view>

namespace korvanta {

enum class Extraction { Position, Pattern };

inline constexpr Extraction kButton6Extraction = Extraction::Position;
inline constexpr Extraction kButton7Extraction = Extraction::Pattern;

// The token `extraction` picks out of `reply`, or nullopt when it finds none.
std::optional<std::u16string> extractToken(Extraction extraction, std::u16string_view reply);

}  // namespace korvanta
