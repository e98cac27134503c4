// Quoted-printable encoding of field values: each row is one rule of the encoder
// that the endpoint depends on to read the keys back unchanged.

#include "QuotedPrintable.h"

#include <gtest/gtest.h>

#include <string>

namespace korvanta {
namespace {

struct QpCase {
    const char* label;
    std::u16string value;
    std::string encoded;
};

std::ostream& operator<<(std::ostream& os, const QpCase& c)
{
    return os << c.label;
}

std::u16string letters(std::size_t count)
{
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i)
        text.push_back(static_cast<char16_t>(u'a' + i % 26));
    return text;
}

std::string narrow(const std::u16string& ascii)
{
    return std::string(ascii.begin(), ascii.end());
}

const std::string kLetters70 = narrow(letters(70));
const std::string kLetters71 = narrow(letters(71));

class QuotedPrintableCases : public testing::TestWithParam<QpCase> { };

TEST_P(QuotedPrintableCases, EncodesAsTheEndpointExpects)
{
    const QpCase& c = GetParam();
    EXPECT_EQ(std::string(encodeQuotedPrintable(c.value)), c.encoded) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, QuotedPrintableCases,
    testing::Values(
        QpCase{"grant type unchanged", u"client_credentials", "client_credentials\r\n"},
        QpCase{"empty value gives one empty line", u"", "\r\n"}, QpCase{"equals sign escaped", u"ab=cd", "ab=3Dcd\r\n"},
        QpCase{"trailing space escaped, inner kept", u"a b ", "a b=20\r\n"},
        QpCase{"trailing tab escaped", u"a\tb\t", "a\tb=09\r\n"}, QpCase{"lone space is last byte", u" ", "=20\r\n"},
        QpCase{"leading dot escaped", u".abc", "=2Eabc\r\n"}, QpCase{"inner dot kept", u"a.b", "a.b\r\n"},
        QpCase{"dot after a line break escaped", u"a\r\n.b", "a\r\n=2Eb\r\n"},
        QpCase{"latin-1 byte escaped uppercase", u"caf\u00e9", "caf=E9\r\n"},
        QpCase{"above U+00FF becomes ?", u"x\u4e2dy", "x?y\r\n"},
        QpCase{"surrogate pair gives two ?", u"a\U0001F600b", "a??b\r\n"},
        QpCase{"control byte and DEL escaped", u"a\x01\x7f", "a=01=7F\r\n"},
        QpCase{"CR LF splits into two lines", u"ab\r\ncd", "ab\r\ncd\r\n"},
        QpCase{"lone LF splits", u"ab\ncd", "ab\r\ncd\r\n"}, QpCase{"lone CR splits", u"ab\rcd", "ab\r\ncd\r\n"},
        QpCase{"LF CR is two breaks", u"ab\n\rcd", "ab\r\n\r\ncd\r\n"},
        QpCase{"trailing break opens no line", u"ab\r\n", "ab\r\n"},
        QpCase{"break alone gives one empty line", u"\n", "\r\n"},
        QpCase{"two trailing breaks give an empty line", u"ab\n\n", "ab\r\n\r\n"},
        QpCase{"space before a break is last of its line", u"a \nb", "a=20\r\nb\r\n"},
        QpCase{"69 letters unchanged", letters(69), narrow(letters(69)) + "\r\n"},
        QpCase{"70 letters: soft break then empty line", letters(70), kLetters70 + "=\r\n\r\n"},
        QpCase{"71 letters: soft break then last letter", letters(71),
               kLetters70 + "=\r\n" + kLetters71.substr(70) + "\r\n"},
        // 68 letters then "=3D" reaches 71: the break comes after the whole token.
        QpCase{"escape crossing 70 stays whole", letters(68) + u"=z", narrow(letters(68)) + "=3D=\r\nz\r\n"},
        QpCase{"dot right after a soft break escaped", letters(70) + u".", kLetters70 + "=\r\n=2E\r\n"},
        QpCase{"140 letters: two soft breaks", letters(140),
               kLetters70 + "=\r\n" + narrow(letters(140)).substr(70) + "=\r\n\r\n"}),
    [](const testing::TestParamInfo<QpCase>& row) { return std::to_string(row.index); });

TEST(QuotedPrintable, Latin1BytesKeepLowUnitsAndMarkTheRest)
{
    const std::u16string text = u"A\u00ff\u0100\U0001F600";
    EXPECT_EQ(std::string(toLatin1Bytes(text)), std::string("A\xff???", 5));
    EXPECT_EQ(std::string(toLatin1Bytes(std::u16string(u"\0", 1))), std::string(1, '\0'));
}

TEST(QuotedPrintable, NulByteIsEscaped)
{
    EXPECT_EQ(encodeQuotedPrintable(std::u16string(u"a\0b", 3)), "a=00b\r\n");
}

// Whatever the value, no output line may be longer than 72 characters plus its
// soft-break "=", and decoding the output must give the value's bytes back.
TEST(QuotedPrintable, EveryByteValueRoundTripsWithinLineLength)
{
    std::u16string value;
    for (int round = 0; round < 3; ++round) {
        for (char16_t unit = 0; unit < 0x100; ++unit) {
            if (unit != u'\r' && unit != u'\n')
                value.push_back(unit);
        }
    }
    const std::string encoded(encodeQuotedPrintable(value));
    std::string decoded;
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '\r') {
            ASSERT_LT(i + 1, encoded.size());
            ASSERT_EQ(encoded[i + 1], '\n');
            ++i;
            lineLength = 0;
            continue;
        }
        if (c == '=') {
            ASSERT_LT(i + 2, encoded.size());
            if (encoded[i + 1] == '\r') {
                ASSERT_EQ(encoded[i + 2], '\n');
                ASSERT_LE(lineLength, 72u);
                i += 2;
                lineLength = 0;
                continue;
            }
            const std::string hex = encoded.substr(i + 1, 2);
            ASSERT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
            decoded.push_back(static_cast<char>(std::stoi(hex, nullptr, 16)));
            i += 2;
            lineLength += 3;
            continue;
        }
        decoded.push_back(c);
        ++lineLength;
    }
    EXPECT_EQ(decoded, std::string(toLatin1Bytes(value)));
}

}  // namespace
}  // namespace korvanta
