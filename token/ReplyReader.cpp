#include "ReplyReader.h"

#include "ExchangeError.h"
#include "ResponseBuffer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace korvanta {

namespace {

// One receive asks for this much; the reader never reads a byte per call.
constexpr std::size_t kReadBlock = 16 * 1024;
constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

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

// Digits only; nullopt when empty, not a number, or too large to hold.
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
        std::uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint64_t>(c - 'A' + 10);
        else
            return std::nullopt;
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4))
            return std::nullopt;
        value = (value << 4) | digit;
    }
    return value;
}

// The status code: the second word of the line split at single spaces, cut at its
// first '.'. Two spaces in a row leave an empty second word: no code.
int parseStatusCode(std::string_view line)
{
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

// Parameters of a header value after its first token or ';': name=value pairs,
// separated by ',' or ';', values possibly quoted (with backslash escapes).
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

enum class Framing { Chunked, Length, Multipart, UntilClose };

struct BodyFraming {
    Framing kind = Framing::UntilClose;
    std::uint64_t length = 0;   // for Length
    std::string terminator;     // for Multipart: "--" boundary "--"
};

std::optional<std::uint64_t> contentLength(const ReplyHead& head)
{
    for (const auto& [name, value] : head.headers) {
        if (equalsNoCase(name, "Content-Length"))
            return parseDecimal(trimBlanks(value));
    }
    return std::nullopt;
}

// The one place that decides how a body is delimited: chunked, else length,
// else multipart, else until the peer closes.
BodyFraming decideFraming(const ReplyHead& head)
{
    BodyFraming framing;
    for (const std::string& value : head.values("Transfer-Encoding")) {
        if (containsNoCase(value, "chunked")) {
            framing.kind = Framing::Chunked;
            return framing;
        }
    }
    if (const auto length = contentLength(head)) {
        framing.kind = Framing::Length;
        framing.length = *length;
        return framing;
    }
    const std::string contentType = head.value("Content-Type");
    const std::string_view type = trimBlanks(contentType);
    if (startsWithNoCase(type, "multipart/")) {
        framing.kind = Framing::Multipart;
        const std::size_t semicolon = type.find(';');
        std::string boundary;
        if (semicolon != std::string_view::npos)
            boundary = findParameter(type.substr(semicolon + 1), "boundary").value_or(std::string());
        framing.terminator = "--" + boundary + "--";
        return framing;
    }
    return framing;
}

// A failure's body stops being read: it ended early or passed its bound. Either way
// the status line is the message; never leaves the reader.
struct DroppedBodyEnded {};

enum class Challenge { StatusFailure, UnsupportedDigest, Accepted };

Challenge judgeChallenges(const std::vector<std::string>& challenges)
{
    for (const std::string& line : challenges) {
        const std::string_view text = trimBlanks(line);
        std::size_t end = 0;
        while (end < text.size() && !isBlank(text[end]) && text[end] != ',')
            ++end;
        const std::string_view scheme = text.substr(0, end);
        if (equalsNoCase(scheme, "Basic"))
            return Challenge::StatusFailure;
        if (equalsNoCase(scheme, "NTLM") || equalsNoCase(scheme, "Negotiate"))
            return Challenge::Accepted;
        if (equalsNoCase(scheme, "Digest")) {
            const auto algorithm = findParameter(text.substr(end), "algorithm");
            if (!algorithm)
                return Challenge::StatusFailure;
            const std::string_view name = trimBlanks(*algorithm);
            if (equalsNoCase(name, "MD5") || equalsNoCase(name, "MD5-sess"))
                return Challenge::StatusFailure;
            return Challenge::UnsupportedDigest;
        }
    }
    return Challenge::StatusFailure;
}

}  // namespace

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

ReplyReader::ReplyReader(ByteSource& source, ReplyLimits limits)
    : source_(source), limits_(limits), block_(kReadBlock)
{
}

bool ReplyReader::wantsKeepAlive(const ReplyHead& head)
{
    return equalsNoCase(trimBlanks(head.value("Connection")), "keep-alive");
}

std::size_t ReplyReader::available() const
{
    return buffered_.size() - consumed_;
}

void ReplyReader::startPhase()
{
    phaseEnd_ = std::chrono::steady_clock::now() + limits_.underWay;
}

std::size_t ReplyReader::fill()
{
    source_.throwIfAborted();
    // Unconsumed bytes move to the front so the buffer never grows past one
    // block plus what a line search still holds (at most the line limit).
    if (consumed_ > 0) {
        buffered_.erase(0, consumed_);
        consumed_ = 0;
    }
    std::chrono::milliseconds limit = limits_.firstByte;
    if (firstReadDone_) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(phaseEnd_ - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw ExchangeError(kMsgReadTimedOut);
        limit = std::min(limits_.underWay, left);
    }
    std::size_t got = source_.read(block_.data(), block_.size(), limit);
    if (!firstReadDone_) {
        firstReadDone_ = true;
        startPhase();  // the head's time runs from its first byte
    }
    got = std::min(got, block_.size());
    buffered_.append(block_.data(), got);
    return got;
}

bool ReplyReader::readLine(std::string& line)
{
    std::size_t scanned = 0;  // bytes after consumed_ already known to hold no LF
    for (;;) {
        const std::size_t lf = buffered_.find('\n', consumed_ + scanned);
        if (lf != std::string::npos) {
            const std::size_t length = lf - consumed_;
            if (length > kMaxLineLength)
                throw ExchangeError(kMsgMaxLineLengthExceeded);
            std::size_t end = lf;
            if (end > consumed_ && buffered_[end - 1] == '\r')
                --end;
            line.assign(buffered_, consumed_, end - consumed_);
            lastLineLength_ = length + 1;
            consumed_ = lf + 1;
            return true;
        }
        scanned = available();
        // Already past the limit with no LF in sight: stop before buffering more.
        if (scanned > kMaxLineLength)
            throw ExchangeError(kMsgMaxLineLengthExceeded);
        // fill() moves the unconsumed bytes to the front; scanned stays valid.
        if (fill() == 0) {
            // A line the close cut short is no line: it belongs to neither the
            // header nor the body.
            consumed_ = buffered_.size();
            return false;
        }
    }
}

bool ReplyReader::readHeadLine(std::string& line)
{
    source_.throwIfAborted();
    if (!readLine(line))
        return false;
    if (++headLines_ > limits_.maxHeadLines)
        throw ExchangeError(kMsgMaxHeaderLinesExceeded);
    headBytes_ += lastLineLength_;  // at most the limit plus one line: cannot overflow
    if (headBytes_ > limits_.maxHeadBytes)
        throw ExchangeError(kMsgMaxHeaderSizeExceeded);
    return true;
}

void ReplyReader::readHead(ReplyHead& head)
{
    for (std::size_t interims = 0;; ++interims) {
        if (interims > limits_.maxInterimReplies)
            throw ExchangeError(kMsgMaxInterimRepliesExceeded);
        std::string line;
        if (!readHeadLine(line))
            throw ExchangeError(kMsgConnectionClosedGracefully);
        head = ReplyHead();
        head.statusLine = withReplacementCharacters(line);
        head.statusCode = parseStatusCode(line);
        // Header lines; an orderly close ends them where it falls.
        while (readHeadLine(line) && !line.empty())
            head.headers.push_back(splitHeaderLine(line));
        const bool interim = head.statusCode >= 100 && head.statusCode <= 199 && head.statusCode != 101;
        if (!interim)
            return;
    }
}

void ReplyReader::readBody(ReplyHead& head, std::string* out)
{
    dropping_ = out == nullptr;
    bodyLimit_ = dropping_ ? limits_.maxDroppedBody : limits_.maxBody;
    bodyCounted_ = 0;
    const BodyFraming framing = decideFraming(head);
    switch (framing.kind) {
    case Framing::Chunked:
        readChunked(head, out);
        return;
    case Framing::Length:
        readCounted(framing.length, out);
        return;
    case Framing::Multipart:
        readMultipart(framing.terminator, out);
        return;
    case Framing::UntilClose:
        readUntilClose(out);
        return;
    }
}

void ReplyReader::countBody(std::uint64_t count)
{
    if (count > bodyLimit_ - bodyCounted_) {
        if (dropping_)
            throw DroppedBodyEnded{};
        throw ExchangeError(kMsgMaxBodyLengthExceeded);
    }
    bodyCounted_ += count;
}

void ReplyReader::failClosed() const
{
    // Only a success body needs its end; a failure's says nothing more than its status.
    if (dropping_)
        throw DroppedBodyEnded{};
    throw ExchangeError(kMsgConnectionClosedGracefully);
}

void ReplyReader::take(std::size_t count, std::string* out)
{
    countBody(count);
    if (out)
        out->append(buffered_, consumed_, count);
    consumed_ += count;
}

bool ReplyReader::readCounted(std::uint64_t count, std::string* out)
{
    while (count > 0) {
        if (available() == 0 && fill() == 0)
            return false;
        const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, available()));
        take(step, out);
        count -= step;
    }
    return true;
}

void ReplyReader::readUntilClose(std::string* out)
{
    for (;;) {
        take(available(), out);
        if (fill() == 0)
            return;
    }
}

void ReplyReader::readMultipart(const std::string& terminator, std::string* out)
{
    // The terminator may straddle two reads: keep the last few bytes already
    // taken so a match across the seam is still found.
    std::string carry;
    const std::size_t keep = terminator.size() - 1;
    for (;;) {
        if (available() == 0 && fill() == 0)
            return;
        const std::string_view fresh(buffered_.data() + consumed_, available());
        std::string window = carry;
        window.append(fresh);
        const std::size_t at = window.find(terminator);
        if (at != std::string::npos) {
            take(at + terminator.size() - carry.size(), out);
            dropRestOfLine();
            return;
        }
        take(fresh.size(), out);
        carry = window.size() > keep ? window.substr(window.size() - keep) : window;
    }
}

void ReplyReader::dropRestOfLine()
{
    for (;;) {
        const std::size_t lf = buffered_.find('\n', consumed_);
        if (lf != std::string::npos) {
            take(lf + 1 - consumed_, nullptr);
            return;
        }
        take(available(), nullptr);
        if (fill() == 0)
            return;
    }
}

void ReplyReader::readChunked(ReplyHead& head, std::string* out)
{
    std::string line;
    for (;;) {
        source_.throwIfAborted();
        if (!readLine(line))
            failClosed();
        countBody(lastLineLength_);  // the framing counts: endless empty chunks end too
        std::string_view sizeText(line);
        sizeText = trimBlanks(sizeText.substr(0, sizeText.find(';')));
        const std::uint64_t size = parseHex(sizeText).value_or(0);
        if (size == 0)
            break;
        if (!readCounted(size, out))
            failClosed();
        if (!readLine(line))
            failClosed();
        countBody(lastLineLength_);
    }
    // Trailer lines join the header, within the head's limits; a close here loses no
    // body data, so it ends them.
    while (readHeadLine(line) && !line.empty())
        head.headers.push_back(splitHeaderLine(line));
}

void ReplyReader::dropBody(ReplyHead& head)
{
    // A failure's body is read only to be thrown away: when it ends early or passes
    // its bound, the status line is the message. A time-out or a socket error still
    // says what happened, as anywhere else.
    try {
        readBody(head, nullptr);
    } catch (const DroppedBodyEnded&) {
    }
}

ReplyHead ReplyReader::read(ResponseBuffer& body)
{
    ReplyHead head;
    readHead(head);
    startPhase();  // the body's time
    const int code = head.statusCode;

    auto fail = [&head]() -> ExchangeError { return ExchangeError(head.statusLine); };
    auto succeedWithBody = [&]() {
        std::string content;
        readBody(head, &content);
        body.append(content);
        return head;
    };

    if (code == 101 || code == 204)
        return head;
    if (code >= 200 && code <= 299)
        return succeedWithBody();
    if (code == 304)
        throw fail();
    if (code >= 300 && code <= 399) {
        const auto length = contentLength(head);
        if (!(length && *length == 0)) {
            bool starts = available() > 0;
            if (!starts) {
                try {
                    starts = source_.waitReadable(limits_.redirectDrain);
                } catch (const ExchangeError&) {
                    starts = false;
                }
            }
            if (starts)
                dropBody(head);
        }
        throw fail();
    }
    if (code == 401 || code == 407) {
        const auto challenges = head.values(code == 401 ? "WWW-Authenticate" : "Proxy-Authenticate");
        switch (judgeChallenges(challenges)) {
        case Challenge::Accepted:
            return succeedWithBody();
        case Challenge::UnsupportedDigest:
            throw ExchangeError(kMsgUnsupportedDigest);
        case Challenge::StatusFailure:
            break;
        }
    }
    dropBody(head);
    throw fail();
}

}  // namespace korvanta
