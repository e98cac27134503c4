// The reply body's buffer (ResponseBuffer.h) and its one conversion: the strict UTF-8
// decoding the window's reply text comes from.

#include "ResponseBuffer.h"

#include "ExchangeError.h"
#include "Messages.h"

#include <string.h>

#include <cstdint>
#include <string_view>

namespace korvanta {

namespace {

[[noreturn]] void failNoMapping()
{
    throw ExchangeError(kMsgNoUnicodeMapping);
}

// Strict decoding after the well-formed byte sequences of Unicode (table 3-7): the
// allowed range of the second byte depends on the lead byte, which is what rules
// out overlong forms, surrogates and values above U+10FFFF without a separate check.
void appendDecodedUtf8(std::string_view bytes, std::u16string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            text.push_back(static_cast<char16_t>(lead));
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        std::uint32_t code;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            if (lead == 0xE0)
                secondLow = 0xA0;  // below: overlong
            else if (lead == 0xED)
                secondHigh = 0x9F;  // above: UTF-16 surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            if (lead == 0xF0)
                secondLow = 0x90;  // below: overlong
            else if (lead == 0xF4)
                secondHigh = 0x8F;  // above: beyond U+10FFFF
        } else {
            // Stray continuation byte, C0/C1 (always overlong) or F5..FF.
            failNoMapping();
        }
        if (n - i < length)
            failNoMapping();
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char byte = p[i + k];
            const unsigned char low = k == 1 ? secondLow : 0x80;
            const unsigned char high = k == 1 ? secondHigh : 0xBF;
            if (byte < low || byte > high)
                failNoMapping();
            code = (code << 6) | (byte & 0x3F);
        }
        if (code < 0x10000) {
            text.push_back(static_cast<char16_t>(code));
        } else {
            code -= 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        }
        i += length;
    }
}

}  // namespace

std::u16string ResponseBuffer::DataString() const
{
    std::u16string text;
    text.reserve(bytes_.size());  // never more units than bytes: the text never moves
    try {
        appendDecodedUtf8(bytes_, text);
    } catch (...) {
        // What was decoded before the bad byte is the reply's, maybe the token.
        wipeMemory(text.data(), text.capacity() * sizeof(char16_t));
        throw;
    }
    return text;
}

}  // namespace korvanta
