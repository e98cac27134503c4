// The field values' encodings: UTF-16 units to Latin-1 bytes ('?' beyond), then
// quoted-printable as the form-data body carries them.

#include "QuotedPrintable.h"

#include <cstddef>

namespace korvanta {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// The endpoint sees lines of at most 72 characters before the soft break: the
// break is written once a token brings the line to this count or beyond.
constexpr std::size_t kSoftBreakAt = 70;

void appendEscaped(SecretString& out, unsigned char byte)
{
    out.push_back('=');
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0F]);
}

// Encodes one line (without its break) and ends it with CR LF.
void encodeLine(SecretString& out, std::string_view line)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        const bool last = i + 1 == line.size();
        const std::size_t before = out.size();
        if (byte == '.' && count == 0) {
            appendEscaped(out, byte);
        } else if (byte >= 0x21 && byte <= 0x7E && byte != '=') {
            out.push_back(static_cast<char>(byte));
        } else if ((byte == ' ' || byte == '\t') && !last) {
            out.push_back(static_cast<char>(byte));
        } else {
            appendEscaped(out, byte);
        }
        count += out.size() - before;
        if (count >= kSoftBreakAt) {
            out.append("=\r\n");
            count = 0;
        }
    }
    out.append("\r\n");
}

}  // namespace

SecretString toLatin1Bytes(std::u16string_view text)
{
    SecretString bytes;
    bytes.reserve(text.size());
    for (const char16_t unit : text)
        bytes.push_back(unit < 0x100 ? static_cast<char>(unit) : '?');
    return bytes;
}

SecretString encodeQuotedPrintable(std::u16string_view value)
{
    const SecretString bytes = toLatin1Bytes(value);
    SecretString out;
    // Most keys need no escaping: one line plus its break.
    out.reserve(bytes.size() + bytes.size() / 32 + 2);

    std::size_t lineStart = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        encodeLine(out, std::string_view(bytes).substr(lineStart, i - lineStart));
        i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
        lineStart = i;
    }
    // A break at the very end opens no further line; an empty value still gives one line.
    if (lineStart < bytes.size() || bytes.empty())
        encodeLine(out, std::string_view(bytes).substr(lineStart));
    return out;
}

}  // namespace korvanta
