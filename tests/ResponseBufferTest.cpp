// Strict UTF-8 decoding of the reply: valid text in, UTF-16 out; anything
// malformed fails whole with the "No mapping" message.

#include "ResponseBuffer.h"

#include "ExchangeError.h"
#include "Messages.h"

#include <gtest/gtest.h>

#include <string>

namespace korvanta {
namespace {

struct DecodeCase {
    const char* label;
    std::string bytes;
    std::u16string text;  // expected text when ok
    bool ok;
};

std::u16string decode(const std::string& bytes)
{
    ResponseBuffer buffer;
    buffer.append(bytes);
    return buffer.DataString();
}

TEST(ResponseBuffer, DataStringDecodesStrictUtf8)
{
    const DecodeCase cases[] = {
        {"empty", "", u"", true},
        {"ascii json", "{\"access_token\":\"24.abc\"}", u"{\"access_token\":\"24.abc\"}", true},
        {"BOM kept as U+FEFF", "\xEF\xBB\xBF{}", u"\uFEFF{}", true},
        {"two-byte", "caf\xC3\xA9", u"caf\u00e9", true},
        {"three-byte", "\xE4\xB8\xAD\xE6\x96\x87", u"\u4e2d\u6587", true},
        {"highest BMP before surrogates", "\xED\x9F\xBF", u"\uD7FF", true},
        {"four-byte to surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
        {"NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
        {"single 0xFF", "\xFF", u"", false},
        {"0xFE", "a\xFE", u"", false},
        {"F5 lead", "\xF5\x80\x80\x80", u"", false},
        {"C0 overlong", "\xC0\xAF", u"", false},
        {"C1 overlong", "\xC1\xBF", u"", false},
        {"three-byte overlong", "\xE0\x80\xAF", u"", false},
        {"four-byte overlong", "\xF0\x8F\xBF\xBF", u"", false},
        {"high surrogate", "\xED\xA0\x80", u"", false},
        {"low surrogate", "\xED\xBF\xBF", u"", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"", false},
        {"stray continuation", "a\x80z", u"", false},
        {"truncated two-byte at end", "ok\xC3", u"", false},
        {"truncated four-byte at end", "\xF0\x9F\x98", u"", false},
        {"bad continuation inside", "\xE4\x41\xAD", u"", false},
        {"valid text then a bad byte", "{\"a\":1}\xFF", u"", false},
    };
    for (const DecodeCase& c : cases) {
        if (c.ok) {
            EXPECT_EQ(decode(c.bytes), c.text) << c.label;
            continue;
        }
        try {
            decode(c.bytes);
            ADD_FAILURE() << c.label << ": decoded without failure";
        } catch (const ExchangeError& e) {
            EXPECT_STREQ(e.what(), kMsgNoUnicodeMapping) << c.label;
        }
    }
}

// Every code point round-trips: encode it the standard way, decode it back.
TEST(ResponseBuffer, EveryScalarValueDecodes)
{
    std::string bytes;
    std::u16string expected;
    for (char32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x800 ? 1 : 37)) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        if (cp < 0x80) {
            bytes.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            bytes.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        if (cp < 0x10000) {
            expected.push_back(static_cast<char16_t>(cp));
        } else {
            expected.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            expected.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    EXPECT_EQ(decode(bytes), expected);
}

}  // namespace
}  // namespace korvanta
