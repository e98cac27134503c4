// Both token extractions over tables of replies. Each row names what it guards.

#include "TokenExtraction.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using korvanta::extractTokenByPattern;
using korvanta::extractTokenByPosition;

struct Case {
    const char* label;
    std::u16string reply;
    std::optional<std::u16string> token;  // nullopt: no token found at all
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.label;
}

std::string labelOf(const testing::TestParamInfo<Case>& info)
{
    return info.param.label;
}

std::u16string repeat(char16_t c, std::size_t n)
{
    return std::u16string(n, c);
}

std::u16string jsonWithToken(const std::u16string& token)
{
    return u"{\"refresh_token\":\"25.r\",\"expires_in\":2592000,\"session_key\":\"9mzd\","
           u"\"access_token\":\"" +
           token + u"\",\"scope\":\"public brain_all_scope\"}";
}

// A token of the usual shape, with a non-BMP character (a surrogate pair) inside.
const std::u16string kTypical = u"24.6c5e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-8574074";
const std::u16string kAstral = u"24.ab\U0001F600cd";

// ---------------------------------------------------------------------------------------
// Positional scan (the visible button).

class PositionTest : public testing::TestWithParam<Case> { };

TEST_P(PositionTest, FindsTheTokenOfTheRow)
{
    const Case& c = GetParam();
    EXPECT_EQ(extractTokenByPosition(c.reply), c.token) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PositionTest,
    testing::Values(
        Case{"typical_reply", jsonWithToken(kTypical), kTypical},
        Case{"no_key_at_all", u"{\"error\":\"invalid_client\"}", std::nullopt}, Case{"empty_reply", u"", std::nullopt},
        Case{"key_is_case_sensitive", u"{\"Access_Token\":\"x\"}", std::nullopt},
        // The scan skips to the first quote after the colon, so blanks there do no harm.
        Case{"space_after_colon", u"{\"access_token\": \"tok\"}", u"tok"},
        Case{"blanks_around_colon", u"{\"access_token\" :\t\"tok\"}", u"tok"},
        // The scan does not unescape: the token ends just before the escaped quote.
        Case{"escaped_quote_ends_with_backslash", u"{\"access_token\":\"ab\\\"cd\"}", u"ab\\"},
        Case{"empty_value", u"{\"access_token\":\"\"}", u""},
        // Key inside other text: the steps still run and leave no closing quote.
        Case{"key_in_text_then_closing_quote_only", u"{\"error_description\":\"unknown access_token\"}", u""},
        Case{"key_in_text_without_colon_or_quote", u"error: missing access_token", u""},
        // Not JSON-aware: a later colon and quote pair, still inside the window, is taken.
        Case{"later_colon_inside_window", u"bad access_token, see \"a\": \"b\"", u"b"},
        Case{"colon_but_no_quote_after", u"access_token: plain", u""},
        Case{"first_occurrence_wins", u"{\"access_token\":\"one\",\"x\":{\"access_token\":\"two\"}}", u"one"},
        // Key (12) + '":"' (3) + value leaves 240 units for the value and its closing quote.
        Case{"value_of_239_units_found_whole", jsonWithToken(repeat(u'a', 239)), repeat(u'a', 239)},
        Case{"value_of_240_units_is_empty", jsonWithToken(repeat(u'a', 240)), u""},
        Case{"value_far_too_long_is_empty", jsonWithToken(repeat(u'a', 5000)), u""},
        // 237 units + a surrogate pair = 239 units: still whole; one more unit and it is gone.
        Case{"non_bmp_counts_two_units_fits", jsonWithToken(repeat(u'a', 237) + u"\U0001F600"),
             repeat(u'a', 237) + u"\U0001F600"},
        Case{"non_bmp_counts_two_units_too_long", jsonWithToken(repeat(u'a', 238) + u"\U0001F600"), u""},
        Case{"non_bmp_inside_token", jsonWithToken(kAstral), kAstral},
        // Line breaks mean nothing to the scan.
        Case{"value_across_line_break", u"{\"access_token\":\"ab\r\ncd\"}", u"ab\r\ncd"},
        Case{"byte_order_mark_before_reply", u"\uFEFF" + jsonWithToken(u"t"), u"t"}),
    labelOf);

// ---------------------------------------------------------------------------------------
// Pattern  access_token":"(.*?)"  (the hidden button).

class PatternTest : public testing::TestWithParam<Case> { };

TEST_P(PatternTest, MatchesTheTokenOfTheRow)
{
    const Case& c = GetParam();
    EXPECT_EQ(extractTokenByPattern(c.reply), c.token) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PatternTest,
    testing::Values(Case{"typical_reply", jsonWithToken(kTypical), kTypical},
                    Case{"no_key_at_all", u"{\"error\":\"invalid_client\"}", std::nullopt},
                    Case{"empty_reply", u"", std::nullopt},
                    Case{"key_is_case_sensitive", u"{\"ACCESS_TOKEN\":\"x\"}", std::nullopt},
                    // Unlike the positional scan, any blank between key, colon and value defeats it.
                    Case{"space_after_colon_no_match", u"{\"access_token\": \"tok\"}", std::nullopt},
                    Case{"space_before_colon_no_match", u"{\"access_token\" :\"tok\"}", std::nullopt},
                    Case{"escaped_quote_ends_with_backslash", u"{\"access_token\":\"ab\\\"cd\"}", u"ab\\"},
                    Case{"empty_value_matches", u"{\"access_token\":\"\"}", u""},
                    Case{"key_in_text_no_match", u"{\"error_description\":\"unknown access_token\"}", std::nullopt},
                    Case{"first_match_wins", u"\"access_token\":\"one\",\"access_token\":\"two\"", u"one"},
                    // No 255-unit window here.
                    Case{"value_of_240_units", jsonWithToken(repeat(u'a', 240)), repeat(u'a', 240)},
                    Case{"value_of_5000_units", jsonWithToken(repeat(u'b', 5000)), repeat(u'b', 5000)},
                    Case{"non_bmp_inside_token", jsonWithToken(kAstral), kAstral},
                    // Plain code units: a lone surrogate elsewhere in the reply must not stop the search.
                    Case{"lone_surrogate_in_reply", u"\xD800 {\"access_token\":\"t\"}", u"t"},
                    Case{"tab_is_not_a_line_break", u"\"access_token\":\"a\tb\"", u"a\tb"},
                    Case{"key_quote_without_value_quote", u"\"access_token\":\"never closed", std::nullopt}),
    labelOf);

// Every line-break convention stops '.': the value that runs over one does not match
// there, and the search goes on to a later, clean occurrence.
struct LineBreak {
    const char* label;
    std::u16string brk;
};

void PrintTo(const LineBreak& b, std::ostream* os)
{
    *os << b.label;
}

class PatternLineBreakTest : public testing::TestWithParam<LineBreak> { };

TEST_P(PatternLineBreakTest, ValueDoesNotRunOverTheBreak)
{
    const LineBreak& b = GetParam();
    const std::u16string broken = u"{\"access_token\":\"ab" + b.brk + u"cd\"}";
    EXPECT_EQ(extractTokenByPattern(broken), std::nullopt) << b.label;
    EXPECT_EQ(extractTokenByPattern(broken + u"\n{\"access_token\":\"later\"}"), u"later") << b.label;
    // The positional scan is not line-aware and keeps the break inside the token.
    EXPECT_EQ(extractTokenByPosition(broken), u"ab" + b.brk + u"cd") << b.label;
}

INSTANTIATE_TEST_SUITE_P(Conventions, PatternLineBreakTest,
                         testing::Values(LineBreak{"CR", u"\r"}, LineBreak{"LF", u"\n"}, LineBreak{"CRLF", u"\r\n"},
                                         LineBreak{"VT", u"\v"}, LineBreak{"FF", u"\f"}, LineBreak{"NEL", u"\u0085"},
                                         LineBreak{"LS", u"\u2028"}, LineBreak{"PS", u"\u2029"}),
                         [](const testing::TestParamInfo<LineBreak>& row) { return std::string(row.param.label); });

}  // namespace
