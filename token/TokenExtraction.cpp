// The two ways the token is picked out of the reply text: the positional scan of the
// visible button and the regular expression (PCRE2, UTF-16) of the hidden one. Pure
// functions with no part of the exchange, so their fuzzer links no TLS code.

#include "TokenExtraction.h"

#include <pcre2.h>

#include <new>

namespace korvanta {

std::optional<std::u16string> extractTokenByPosition(std::u16string_view reply)
{
    const std::size_t keyAt = reply.find(kAccessTokenKey);
    if (keyAt == std::u16string_view::npos)
        return std::nullopt;

    // The window may cut a surrogate pair in half: lengths count code units, and a
    // value that does not close inside the window yields the empty text below.
    std::u16string_view window = reply.substr(keyAt, kExtractionWindow);
    if (const std::size_t colon = window.find(u':'); colon != std::u16string_view::npos)
        window.remove_prefix(colon + 1);
    if (const std::size_t open = window.find(u'"'); open != std::u16string_view::npos)
        window.remove_prefix(open + 1);
    const std::size_t close = window.find(u'"');
    if (close == std::u16string_view::npos)
        return std::u16string{};
    return std::u16string(window.substr(0, close));
}

namespace {

constexpr char16_t kTokenPattern[] = u"access_token\":\"(.*?)\"";

// Compiled once for the process; pcre2_match only reads the code, so threads may share it.
// Plain 16-bit code units, no UTF check: a reply with a lone surrogate still gets searched.
// NEWLINE_ANY makes '.' stop at CR, LF, VT, FF, U+0085, U+2028 and U+2029, so a value
// never runs over a line break.
const pcre2_code* tokenPattern()
{
    static const pcre2_code* const code = [] {
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        if (!context)
            throw std::bad_alloc();
        pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kTokenPattern), PCRE2_ZERO_TERMINATED, 0,
                                             &errorCode, &errorOffset, context);
        pcre2_compile_context_free(context);
        if (!compiled)
            throw std::bad_alloc();  // the pattern is fixed, so only memory can fail here
        return compiled;
    }();
    return code;
}

}  // namespace

std::optional<std::u16string> extractTokenByPattern(std::u16string_view reply)
{
    const pcre2_code* code = tokenPattern();
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    if (!match)
        throw std::bad_alloc();

    // An empty view may carry a null pointer, which PCRE2 refuses even at length 0.
    static constexpr char16_t kEmpty[] = u"";
    const char16_t* subject = reply.empty() ? kEmpty : reply.data();
    const int rc =
        pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject), reply.size(), 0, PCRE2_NOTEMPTY, match, nullptr);

    std::optional<std::u16string> token;
    if (rc > 1) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
        token.emplace(reply.substr(ovector[2], ovector[3] - ovector[2]));
    }
    pcre2_match_data_free(match);
    return token;
}

}  // namespace korvanta
