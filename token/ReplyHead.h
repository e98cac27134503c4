#pragma once
// One reply's head as the reader keeps it, and the helpers that read header lines:
// case-insensitive names, blanks, numbers, parameters. Shared by the reader (framing)
// and the status policy; no bytes are read here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvanta {

struct ReplyHead {
    std::string statusLine;  // as received without CR LF; bytes above 0x7F as U+FFFD (UTF-8)
    int statusCode = -1;     // second word cut at its first '.', -1 when not a number
    std::vector<std::pair<std::string, std::string>> headers;  // in order, trailers appended
    // First value of a header, names compared case-insensitively; empty when absent.
    std::string value(std::string_view name) const;
    std::vector<std::string> values(std::string_view name) const;
    // "Content-Length" as a non-negative integer; nullopt when absent or not one.
    std::optional<std::uint64_t> contentLength() const;
    // Whether the reply asked to keep the connection open: "Connection: keep-alive"
    // alone, in any case, blanks around it ignored.
    bool keepAlive() const;
};

namespace header {

bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool containsNoCase(std::string_view text, std::string_view needle);
bool isBlank(char c);  // space or tab
std::string_view trimBlanks(std::string_view text);
// Digits only; nullopt when empty, not a number, or too large to hold.
std::optional<std::uint64_t> parseDecimal(std::string_view text);
std::optional<std::uint64_t> parseHex(std::string_view text);
// One hexadecimal digit or more and nothing else, however many: a number parseHex
// reads, or one too large to hold.
bool isHexNumber(std::string_view text);
// The status code: the second word of the line split at single spaces, cut at its
// first '.'; -1 when that is not a decimal number.
int parseStatusCode(std::string_view line);
// Bytes above 0x7F become U+FFFD (in UTF-8).
std::string withReplacementCharacters(std::string_view raw);
// Name and value, each without surrounding blanks; a line without ':' is all name.
std::pair<std::string, std::string> splitHeaderLine(std::string_view line);
// Parameters of a header value after its first token or ';': name=value pairs,
// separated by ',' or ';', values possibly quoted (with backslash escapes).
std::optional<std::string> findParameter(std::string_view params, std::string_view wanted);

}  // namespace header

}  // namespace korvanta
