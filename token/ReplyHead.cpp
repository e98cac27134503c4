// Header-line helpers and the head's look-ups. Pure functions over text: the reader
// (ReplyReader.cpp) feeds them lines, the status policy asks the head.

#include "ReplyHead.h"

#include <limits>

namespace korvanta {

namespace header {

namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::optional<std::uint64_t> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint64_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint64_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint64_t>(c - 'A' + 10);
    return std::nullopt;
}

}  // namespace

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool containsNoCase(std::string_view text, std::string_view needle)
{
    if (needle.size() > text.size())
        return false;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (equalsNoCase(text.substr(i, needle.size()), needle))
            return true;
    }
    return false;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> parseDecimal(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (kMax - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint64_t> parseHex(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const std::optional<std::uint64_t> digit = hexDigit(c);
        if (!digit)
            return std::nullopt;
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4))
            return std::nullopt;
        value = (value << 4) | *digit;
    }
    return value;
}

bool isHexNumber(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!hexDigit(c))
            return false;
    }
    return true;
}

int parseStatusCode(std::string_view line)
{
    // Two spaces in a row leave an empty second word: no code.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return -1;
    const std::size_t start = space + 1;
    const std::size_t end = line.find(' ', start);
    std::string_view word = line.substr(start, end == std::string_view::npos ? line.size() - start : end - start);
    word = word.substr(0, word.find('.'));
    // Nine digits cannot overflow an int; a longer "code" is no status at all.
    if (word.size() > 9)
        return -1;
    const auto value = parseDecimal(word);
    return value ? static_cast<int>(*value) : -1;
}

std::string withReplacementCharacters(std::string_view raw)
{
    std::string text;
    text.reserve(raw.size());
    for (const char c : raw) {
        if (static_cast<unsigned char>(c) > 0x7F)
            text.append(kReplacementCharacter);
        else
            text.push_back(c);
    }
    return text;
}

std::pair<std::string, std::string> splitHeaderLine(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return {std::string(trimBlanks(line)), std::string()};
    return {std::string(trimBlanks(line.substr(0, colon))), std::string(trimBlanks(line.substr(colon + 1)))};
}

std::optional<std::string> findParameter(std::string_view params, std::string_view wanted)
{
    std::size_t i = 0;
    const std::size_t n = params.size();
    while (i < n) {
        while (i < n && (isBlank(params[i]) || params[i] == ',' || params[i] == ';'))
            ++i;
        const std::size_t nameStart = i;
        while (i < n && params[i] != '=' && params[i] != ',' && params[i] != ';')
            ++i;
        const std::string_view name = trimBlanks(params.substr(nameStart, i - nameStart));
        if (i >= n || params[i] != '=') {
            continue;  // a bare token: no value to look at
        }
        ++i;  // '='
        while (i < n && isBlank(params[i]))
            ++i;
        std::string value;
        if (i < n && params[i] == '"') {
            ++i;
            while (i < n && params[i] != '"') {
                if (params[i] == '\\' && i + 1 < n)
                    ++i;
                value.push_back(params[i]);
                ++i;
            }
            if (i < n)
                ++i;  // closing quote
        } else {
            const std::size_t valueStart = i;
            while (i < n && params[i] != ',' && params[i] != ';')
                ++i;
            value = std::string(trimBlanks(params.substr(valueStart, i - valueStart)));
        }
        if (equalsNoCase(name, wanted))
            return value;
    }
    return std::nullopt;
}

}  // namespace header

using namespace header;

std::string ReplyHead::value(std::string_view name) const
{
    for (const auto& [headerName, headerValue] : headers) {
        if (equalsNoCase(headerName, name))
            return headerValue;
    }
    return std::string();
}

std::vector<std::string> ReplyHead::values(std::string_view name) const
{
    std::vector<std::string> found;
    for (const auto& [headerName, headerValue] : headers) {
        if (equalsNoCase(headerName, name))
            found.push_back(headerValue);
    }
    return found;
}

std::optional<std::uint64_t> ReplyHead::contentLength() const
{
    for (const auto& [name, value] : headers) {
        if (equalsNoCase(name, "Content-Length"))
            return parseDecimal(trimBlanks(value));
    }
    return std::nullopt;
}

bool ReplyHead::keepAlive() const
{
    return equalsNoCase(trimBlanks(value("Connection")), "keep-alive");
}

}  // namespace korvanta
