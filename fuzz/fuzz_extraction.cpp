// Any reply text through both token extractions.
//
// Input layout: byte 0 chooses how the rest becomes UTF-16 (bit 0: one code unit
// per byte, or two bytes per unit, little-endian, which reaches surrogates and
// U+0085, U+2028, U+2029).
//
// Checked, aborting on a violation:
// - positional scan: no token exactly when the reply holds no "access_token";
//   otherwise the token has at most 255 units and lies inside the 255-unit window
//   that starts at the first "access_token";
// - pattern: the result equals a plain left-to-right search for  access_token":"
//   followed by the shortest run of units up to a '"' that crosses no line break
//   (CR, LF, VT, FF, U+0085, U+2028, U+2029), which is what the lazy PCRE2 pattern
//   with any-newline '.' means; so a match limit or a stray option shows here.

#include "TokenExtraction.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void violated(const char* what)
{
    std::fprintf(stderr, "fuzz_extraction: %s\n", what);
    std::abort();
}

bool isLineBreak(char16_t c)
{
    return c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::optional<std::u16string> referencePattern(std::u16string_view reply)
{
    constexpr std::u16string_view lead = u"access_token\":\"";
    for (std::size_t at = reply.find(lead); at != std::u16string_view::npos; at = reply.find(lead, at + 1)) {
        const std::size_t start = at + lead.size();
        for (std::size_t i = start; i < reply.size() && !isLineBreak(reply[i]); ++i) {
            if (reply[i] == u'"')
                return std::u16string(reply.substr(start, i - start));
        }
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool wide = (data[0] & 1) != 0;
    ++data;
    --size;
    std::u16string reply;
    if (wide) {
        for (std::size_t i = 0; i + 1 < size; i += 2)
            reply.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    } else {
        for (std::size_t i = 0; i < size; ++i)
            reply.push_back(static_cast<char16_t>(data[i]));
    }

    const std::size_t keyAt = reply.find(korvanta::kAccessTokenKey);
    const std::optional<std::u16string> byPosition = korvanta::extractTokenByPosition(reply);
    if (byPosition.has_value() != (keyAt != std::u16string::npos))
        violated("positional scan: a token found without the key, or none with it");
    if (byPosition) {
        if (byPosition->size() > korvanta::kExtractionWindow)
            violated("positional scan: token longer than the window");
        const std::u16string_view window = std::u16string_view(reply).substr(keyAt, korvanta::kExtractionWindow);
        if (window.find(*byPosition) == std::u16string_view::npos)
            violated("positional scan: token not inside the window");
    }

    if (korvanta::extractTokenByPattern(reply) != referencePattern(reply))
        violated("pattern: result differs from the plain search");
    return 0;
}
