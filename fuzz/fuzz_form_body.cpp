// Any two keys through the form-data body of the token request, then read back.
//
// Input layout: byte 0 chooses how the rest becomes UTF-16 (bit 0: one code unit
// per byte, which reaches line breaks, '.', '=' and blanks quickly; or two bytes
// per unit, little-endian, which reaches units above 0xFF and surrogates); byte 1
// chooses where the units are cut into the API key and the secret key.
//
// Checked, aborting on a violation:
// - size() equals bytes().size();
// - the body is the three parts and the closing line, byte for byte where fixed;
// - every encoded line obeys the encoder's rules: a soft break ('=') right after
//   the token that brings the line to 70 characters or more (so 70 to 72 before
//   it, fewer than 70 on a line without one), only printable ASCII, space and tab,
//   '=' only as a soft break or before two uppercase hex digits, no space or tab
//   at the end, no '.' at the start, no lone CR or LF;
// - an independent RFC 2045 quoted-printable decoder gives back the key's 8-bit
//   bytes, with every line break written as CR LF (the CR LF that ends the last
//   line belongs to the delimiter that follows, as in any multipart body).

#include "FormDataBody.h"
#include "QuotedPrintable.h"
#include "WireConstants.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using korvanta::FormDataBody;

constexpr char kBoundary[] = "--------121524093015042";

[[noreturn]] void violated(const char* what, std::string_view detail = {})
{
    std::fprintf(stderr, "fuzz_form_body: %s\n", what);
    if (!detail.empty())
        std::fprintf(stderr, "  at: %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

std::string partHead(std::string_view name)
{
    return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + std::string(name) +
           "\"\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
}

bool isUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

// Checks the rules of every line of one encoded value; the value must be whole
// lines, each ended by CR LF.
void checkEncodedLines(std::string_view encoded)
{
    if (encoded.size() < 2 || encoded.substr(encoded.size() - 2) != "\r\n")
        violated("an encoded value does not end with CR LF", encoded);
    std::size_t start = 0;
    while (start < encoded.size()) {
        const std::size_t end = encoded.find("\r\n", start);
        const std::string_view line = encoded.substr(start, end - start);
        start = end + 2;
        // An escape ends in a hex digit, so a final '=' is always a soft break.
        const bool soft = !line.empty() && line.back() == '=';
        // The break follows the token that brings a line to 70 characters or more, so
        // a soft-broken line holds 70 to 72 before its '=', and a hard one fewer than 70.
        if (soft && (line.size() < 71 || line.size() > 73))
            violated("a soft break too early or too late", line);
        if (!soft && line.size() > 69)
            violated("an encoded line runs past the soft-break point", line);
        if (!line.empty() && line.front() == '.')
            violated("an encoded line starts with '.'", line);
        const std::string_view content = soft ? line.substr(0, line.size() - 1) : line;
        if (!soft && !content.empty() && (content.back() == ' ' || content.back() == '\t'))
            violated("an encoded line ends with a blank", line);
        for (std::size_t i = 0; i < content.size(); ++i) {
            const char c = content[i];
            if (c == '=') {
                if (i + 2 >= content.size() || !isUpperHex(content[i + 1]) || !isUpperHex(content[i + 2]))
                    violated("'=' without two uppercase hex digits", line);
                i += 2;
            } else if (!((c >= 0x21 && c <= 0x7E) || c == ' ' || c == '\t')) {
                violated("an encoded line holds a character that must be escaped", line);
            }
        }
    }
}

// RFC 2045, section 6.7, decoding side: "=XX" is a byte, '=' at the end of a line
// is a soft break, every other line end is a line break of the text. Trailing
// blanks of a line are dropped (rule 3), though the encoder must write none.
std::string decodeQuotedPrintable(std::string_view encoded)
{
    std::string out;
    std::size_t start = 0;
    while (start < encoded.size()) {
        const std::size_t end = encoded.find("\r\n", start);
        std::string_view line = encoded.substr(start, end - start);
        start = end + 2;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        bool soft = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '=') {
                out.push_back(line[i]);
            } else if (i + 1 == line.size()) {
                soft = true;
            } else {
                out.push_back(static_cast<char>(hexValue(line[i + 1]) * 16 + hexValue(line[i + 2])));
                i += 2;
            }
        }
        if (!soft)
            out.append("\r\n");
    }
    return out;
}

// The key's 8-bit bytes with every CR LF, lone CR and lone LF written as CR LF,
// less one final line break: that one is the end of the value's last line.
std::string expectedDecoding(std::u16string_view key)
{
    const std::string bytes(korvanta::toLatin1Bytes(key));
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out.append("\r\n");
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (bytes[i] == '\n') {
            out.append("\r\n");
        } else {
            out.push_back(bytes[i]);
        }
    }
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0)
        out.resize(out.size() - 2);
    return out;
}

bool decodesTo(std::string_view encoded, std::u16string_view key)
{
    checkEncodedLines(encoded);
    std::string decoded = decodeQuotedPrintable(encoded);
    // The last line ends hard: its CR LF is the one before the next delimiter.
    if (decoded.size() < 2 || decoded.compare(decoded.size() - 2, 2, "\r\n") != 0)
        return false;
    decoded.resize(decoded.size() - 2);
    return decoded == expectedDecoding(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const bool wide = (data[0] & 1) != 0;
    const std::uint8_t cut = data[1];
    data += 2;
    size -= 2;

    std::u16string units;
    if (wide) {
        for (std::size_t i = 0; i + 1 < size; i += 2)
            units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    } else {
        for (std::size_t i = 0; i < size; ++i)
            units.push_back(static_cast<char16_t>(data[i]));
    }
    const std::size_t split = units.empty() ? 0 : cut % (units.size() + 1);
    const std::u16string apiKey = units.substr(0, split);
    const std::u16string secretKey = units.substr(split);

    FormDataBody body{std::string(kBoundary)};
    body.AddFormField(korvanta::kFieldGrantType, u"client_credentials");
    body.AddFormField(korvanta::kFieldClientId, apiKey);
    body.AddFormField(korvanta::kFieldClientSecret, secretKey);
    const std::string bytes(body.bytes());
    if (body.size() != bytes.size())
        violated("size() differs from the bytes sent");

    // The fixed frame: the grant part, the client_id head, ..., the closing line.
    const std::string grant = partHead(korvanta::kFieldGrantType) + "client_credentials\r\n";
    const std::string idHead = partHead(korvanta::kFieldClientId);
    const std::string secretHead = "\r\n" + partHead(korvanta::kFieldClientSecret);
    const std::string closing = std::string("--") + kBoundary + "--\r\n";
    if (bytes.compare(0, grant.size(), grant) != 0 || bytes.compare(grant.size(), idHead.size(), idHead) != 0)
        violated("the body does not start with the grant part and the client_id head");
    if (bytes.size() < grant.size() + idHead.size() + closing.size() ||
        bytes.compare(bytes.size() - closing.size(), closing.size(), closing) != 0)
        violated("the body does not end with the closing line");

    // The values are not searched for the boundary, so a key may itself hold the
    // next part's head; the body is right if one place of that head splits it
    // into the two keys.
    const std::size_t idStart = grant.size() + idHead.size();
    const std::size_t secretEnd = bytes.size() - closing.size();
    bool found = false;
    for (std::size_t at = bytes.find(secretHead, idStart); at != std::string::npos && !found;
         at = bytes.find(secretHead, at + 1)) {
        const std::size_t idEnd = at + 2;
        const std::size_t secretStart = at + secretHead.size();
        if (secretStart > secretEnd)
            break;
        found = decodesTo(std::string_view(bytes).substr(idStart, idEnd - idStart), apiKey) &&
                decodesTo(std::string_view(bytes).substr(secretStart, secretEnd - secretStart), secretKey);
    }
    if (!found)
        violated("the encoded keys do not decode back to the keys");
    return 0;
}
