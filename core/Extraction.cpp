// A token button's extraction (Extraction.h), dispatched to the token library's two.

#include "Extraction.h"

#include "TokenExtraction.h"

namespace korvanta {

std::optional<std::u16string> extractToken(Extraction extraction, std::u16string_view reply)
{
    return extraction == Extraction::Position ? extractTokenByPosition(reply) : extractTokenByPattern(reply);
}

}  // namespace korvanta
