// Failure texts to UTF-16 (MessageText.h): the well-formed byte sequences of Unicode
// (table 3-7) decoded, every other byte replaced on its own.

#include "MessageText.h"

#include <cstddef>
#include <cstdint>

namespace korvanta {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// The length of the well-formed sequence at `at`, 0 when none starts there, and its value.
std::size_t wellFormedAt(std::string_view bytes, std::size_t at, std::uint32_t& code)
{
    const auto byteAt = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byteAt(at);
    std::size_t length = 0;
    // The second byte's range depends on the lead: that rules out overlong forms,
    // surrogates and values above U+10FFFF.
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;
        secondHigh = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() - at < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char byte = byteAt(at + k);
        if (byte < (k == 1 ? secondLow : 0x80) || byte > (k == 1 ? secondHigh : 0xBF))
            return 0;
        code = (code << 6) | (byte & 0x3Fu);
    }
    return length;
}

}  // namespace

std::u16string messageText(std::string_view utf8)
{
    std::u16string text;
    text.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        if (lead < 0x80) {
            text.push_back(lead);
            ++at;
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t length = wellFormedAt(utf8, at, code);
        if (length == 0) {
            text.push_back(kReplacement);
            ++at;
        } else if (code < 0x10000) {
            text.push_back(static_cast<char16_t>(code));
            at += length;
        } else {
            code -= 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
            at += length;
        }
    }
    return text;
}

}  // namespace korvanta
