// The head's parsing helpers alone, one table each: the status code, decimal and
// hexadecimal numbers, header lines, parameters with quoted-string escapes, and the
// head's look-ups. The reader tests meet them only through whole replies.

#include "ReplyHead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvanta {
namespace {

using namespace header;

TEST(ReplyHead, StatusCodeIsTheSecondWordCutAtItsFirstDot)
{
    const struct {
        const char* line;
        int code;
    } cases[] = {
        {"HTTP/1.1 200 OK", 200},
        {"HTTP/1.0 404", 404},
        {"HTTP/1.1 200.9 OK", 200},
        {"HTTP/1.1 200. OK", 200},
        {"HTTP/1.1 2x0 OK", -1},
        {"HTTP/1.1", -1},
        {"HTTP/1.1 ", -1},
        {"HTTP/1.1 .200 OK", -1},
        {"HTTP/1.1 -200 OK", -1},
        {"HTTP/1.1 +200 OK", -1},
        {"HTTP/1.1  200 OK", -1},  // two spaces: the second word is empty
        {"HTTP/1.1 200  OK", 200},
        {"HTTP/1.1\t200 OK", -1},             // only a space separates words
        {"HTTP/1.1 999999999 X", 999999999},  // nine digits: the most an int is sure to hold
        {"HTTP/1.1 0000000200 X", -1},        // ten digits, whatever their value
        {"HTTP/1.1 99999999999 X", -1},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseStatusCode(c.line), c.code) << '"' << c.line << '"';
}

TEST(ReplyHead, NumbersAreReadOnlyWhenTheyFit)
{
    constexpr std::uint64_t kMax = UINT64_MAX;
    const struct {
        const char* text;
        std::optional<std::uint64_t> decimal;
        std::optional<std::uint64_t> hex;
        bool hexDigitsOnly;  // isHexNumber: digits only, whether or not they fit
    } cases[] = {
        {"", std::nullopt, std::nullopt, false},
        {"0", 0, 0, true},
        {"10", 10, 16, true},
        {"1A", std::nullopt, 26, true},
        {"ff", std::nullopt, 255, true},
        {"fF", std::nullopt, 255, true},
        {"g", std::nullopt, std::nullopt, false},
        {" 1", std::nullopt, std::nullopt, false},
        {"1 ", std::nullopt, std::nullopt, false},
        {"-1", std::nullopt, std::nullopt, false},
        {"+1", std::nullopt, std::nullopt, false},
        {"0x10", std::nullopt, std::nullopt, false},
        {"18446744073709551615", kMax, std::nullopt, true},  // the largest decimal that fits
        {"18446744073709551616", std::nullopt, std::nullopt, true},
        {"FFFFFFFFFFFFFFFF", std::nullopt, kMax, true},  // the largest hex that fits
        {"10000000000000000", 10000000000000000u, std::nullopt, true},
        {"0000000000000000000000001", 1, 1, true},  // leading zeros hold nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(parseDecimal(c.text), c.decimal);
        EXPECT_EQ(parseHex(c.text), c.hex);
        EXPECT_EQ(isHexNumber(c.text), c.hexDigitsOnly);
    }
}

TEST(ReplyHead, ParametersWithQuotedStringsAndEscapes)
{
    const struct {
        const char* label;
        const char* params;
        const char* wanted;
        std::optional<std::string> value;
    } cases[] = {
        {"plain value", "boundary=abc", "boundary", "abc"},
        {"name in any case", "BOUNDARY=abc", "boundary", "abc"},
        {"blanks around", "  boundary =  abc  ", "boundary", "abc"},
        {"after others, ';'", "charset=x; boundary=b", "boundary", "b"},
        {"after others, ','", "realm=r, algorithm=MD5", "algorithm", "MD5"},
        {"first of two wins", "a=1; a=2", "a", "1"},
        {"bare tokens skipped", "token; other, a=1", "a", "1"},
        {"absent", "a=1; b=2", "c", std::nullopt},
        {"a bare name has no value", "c; a=1", "c", std::nullopt},
        {"empty value", "a=; b=2", "a", ""},
        {"quoted value", "a=\"x y\"", "a", "x y"},
        {"quoted empty value", "a=\"\"", "a", ""},
        {"separators inside quotes", "realm=\"a, algorithm=MD5\", algorithm=SHA-256", "algorithm", "SHA-256"},
        {"escaped quote", "a=\"say \\\"hi\\\"\"", "a", "say \"hi\""},
        {"escaped backslash", "a=\"c:\\\\d\"", "a", "c:\\d"},
        {"escaped ordinary character", "a=\"\\x\"", "a", "x"},
        {"unterminated quote runs to the end", "a=\"open; b=2", "a", "open; b=2"},
        {"backslash as the last byte kept", "a=\"end\\", "a", "end\\"},
        {"after a quoted value", "a=\"1;2\"; b=3", "b", "3"},
        {"nothing", "", "a", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findParameter(c.params, c.wanted), c.value) << c.label;
}

TEST(ReplyHead, HeaderLinesSplitAtTheFirstColon)
{
    const struct {
        const char* line;
        std::pair<std::string, std::string> split;
    } cases[] = {
        {"Name: value", {"Name", "value"}}, {"  X-Spaced  :  v  ", {"X-Spaced", "v"}},
        {"Tab:\tv\t", {"Tab", "v"}},        {"Location: https://h:1/p", {"Location", "https://h:1/p"}},
        {"NoColon", {"NoColon", ""}},       {":value", {"", "value"}},
        {"Empty:", {"Empty", ""}},          {"", {"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitHeaderLine(c.line), c.split) << '"' << c.line << '"';
}

TEST(ReplyHead, TextComparisonsIgnoreAsciiCaseOnly)
{
    EXPECT_TRUE(equalsNoCase("Content-Length", "content-LENGTH"));
    EXPECT_FALSE(equalsNoCase("Content-Length", "Content-Lengt"));
    EXPECT_FALSE(equalsNoCase("\xC4", "\xE4"));  // Latin-1 letters are not folded
    EXPECT_TRUE(startsWithNoCase("Multipart/mixed", "multipart/"));
    EXPECT_FALSE(startsWithNoCase("multi", "multipart/"));
    EXPECT_TRUE(containsNoCase("gzip, CHUNKED", "chunked"));
    EXPECT_FALSE(containsNoCase("chunk", "chunked"));
    EXPECT_EQ(trimBlanks(" \t a b \t "), "a b");
    EXPECT_EQ(trimBlanks(" \t "), "");
}

TEST(ReplyHead, HighBytesBecomeReplacementCharacters)
{
    EXPECT_EQ(withReplacementCharacters("B\xE4\xF6se"), "B\xEF\xBF\xBD\xEF\xBF\xBDse");
    EXPECT_EQ(withReplacementCharacters("plain\x7F"), "plain\x7F");
    EXPECT_EQ(withReplacementCharacters(""), "");
}

TEST(ReplyHead, ValueAndValuesIgnoreNameCase)
{
    ReplyHead head;
    head.headers = {{"WWW-Authenticate", "Basic"}, {"Content-Type", "text/plain"}, {"www-authenticate", "NTLM"}};
    EXPECT_EQ(head.value("content-type"), "text/plain");
    EXPECT_EQ(head.value("Www-Authenticate"), "Basic");
    EXPECT_EQ(head.values("WWW-AUTHENTICATE"), (std::vector<std::string>{"Basic", "NTLM"}));
    EXPECT_EQ(head.value("Location"), "");
    EXPECT_TRUE(head.values("Location").empty());
}

TEST(ReplyHead, ContentLengthIsTheFirstHeaderAsANumber)
{
    const struct {
        std::vector<std::pair<std::string, std::string>> headers;
        std::optional<std::uint64_t> length;
    } cases[] = {
        {{}, std::nullopt},
        {{{"Content-Length", "5"}}, 5},
        {{{"content-length", " 7 "}}, 7},
        {{{"Content-Length", "3x"}}, std::nullopt},
        {{{"Content-Length", "-1"}}, std::nullopt},
        {{{"Content-Length", "99999999999999999999999"}}, std::nullopt},
        {{{"Content-Length", "x"}, {"Content-Length", "4"}}, std::nullopt},  // the first decides
    };
    for (const auto& c : cases) {
        ReplyHead head;
        head.headers = c.headers;
        EXPECT_EQ(head.contentLength(), c.length) << testing::PrintToString(c.headers);
    }
}

TEST(ReplyHead, KeepAliveOnlyWhenAskedForAlone)
{
    const struct {
        const char* value;  // nullptr: no Connection header
        bool keep;
    } cases[] = {
        {"keep-alive", true},           {"Keep-Alive", true}, {"  KEEP-ALIVE  ", true}, {"close", false},
        {"keep-alive, Upgrade", false}, {"", false},          {nullptr, false},
    };
    for (const auto& c : cases) {
        ReplyHead head;
        head.headers.emplace_back("Content-Length", "0");
        if (c.value)
            head.headers.emplace_back("connection", c.value);
        EXPECT_EQ(head.keepAlive(), c.keep) << (c.value ? c.value : "(absent)");
    }
}

}  // namespace
}  // namespace korvanta
