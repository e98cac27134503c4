// The reply reader: pulls blocks from a ByteSource, cuts them into the head's lines
// (ReplyHead.h parses them), asks the status policy (StatusPolicy.h) what the status
// means, then reads or drops the body as the head frames it, within ExchangeLimits.

#include "ReplyReader.h"

#include "ExchangeError.h"
#include "Messages.h"
#include "ResponseBuffer.h"
#include "StatusPolicy.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace korvanta {

using namespace header;

namespace {

// One receive asks for this much; the reader never reads a byte per call.
constexpr std::size_t kReadBlock = 16 * 1024;

enum class Framing { Chunked, Length, Multipart, UntilClose };

struct BodyFraming {
    Framing kind = Framing::UntilClose;
    std::uint64_t length = 0;  // for Length
    std::string terminator;    // for Multipart: "--" boundary "--"
};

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
    if (const auto length = head.contentLength()) {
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

}  // namespace

ReplyReader::ReplyReader(ByteSource& source, const ExchangeLimits& limits)
    : source_(source),
      limits_(limits),
      block_(kReadBlock)
{ }

std::size_t ReplyReader::available() const
{
    return buffered_.size() - consumed_;
}

void ReplyReader::startPhase()
{
    phaseEnd_ = std::chrono::steady_clock::now() + limits_.sendReceive;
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
        limit = std::min(limits_.sendReceive, left);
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
        if (lf != SecretString::npos) {
            const std::size_t length = lf - consumed_;
            if (length > limits_.maxLineLength)
                throw ExchangeError(kMsgMaxLineLengthExceeded);
            std::size_t end = lf;
            if (end > consumed_ && buffered_[end - 1] == '\r')
                --end;
            line.assign(buffered_.data() + consumed_, end - consumed_);
            lastLineLength_ = length + 1;
            consumed_ = lf + 1;
            return true;
        }
        scanned = available();
        // Already past the limit with no LF in sight: stop before buffering more.
        if (scanned > limits_.maxLineLength)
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

ReplyReader::BodyEnd ReplyReader::readBody(ReplyHead& head, SecretString* out)
{
    bodyLimit_ = out ? limits_.maxBody : limits_.maxDroppedBody;
    bodyCounted_ = 0;
    const BodyFraming framing = decideFraming(head);
    switch (framing.kind) {
    case Framing::Chunked:
        return readChunked(head, out);
    case Framing::Length: {
        // A counted body the peer closes early is what came: only chunks say where they end.
        const BodyEnd end = readCounted(framing.length, out);
        return end == BodyEnd::Cut ? BodyEnd::Complete : end;
    }
    case Framing::Multipart:
        return readMultipart(framing.terminator, out);
    case Framing::UntilClose:
        return readUntilClose(out);
    }
    return BodyEnd::Complete;
}

bool ReplyReader::countBody(std::uint64_t count)
{
    if (count > bodyLimit_ - bodyCounted_)
        return false;
    bodyCounted_ += count;
    return true;
}

bool ReplyReader::take(std::size_t count, SecretString* out)
{
    if (!countBody(count))
        return false;
    if (out)
        out->append(buffered_, consumed_, count);
    consumed_ += count;
    return true;
}

ReplyReader::BodyEnd ReplyReader::readCounted(std::uint64_t count, SecretString* out)
{
    while (count > 0) {
        if (available() == 0 && fill() == 0)
            return BodyEnd::Cut;
        const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, available()));
        if (!take(step, out))
            return BodyEnd::OverBound;
        count -= step;
    }
    return BodyEnd::Complete;
}

ReplyReader::BodyEnd ReplyReader::readUntilClose(SecretString* out)
{
    for (;;) {
        if (!take(available(), out))
            return BodyEnd::OverBound;
        if (fill() == 0)
            return BodyEnd::Complete;
    }
}

ReplyReader::BodyEnd ReplyReader::readMultipart(const std::string& terminator, SecretString* out)
{
    // The terminator may straddle two reads: keep the last few bytes already
    // taken so a match across the seam is still found.
    SecretString carry;
    const std::size_t keep = terminator.size() - 1;
    for (;;) {
        if (available() == 0 && fill() == 0)
            return BodyEnd::Complete;  // what came before the close is the body
        const std::string_view fresh(buffered_.data() + consumed_, available());
        SecretString window = carry;
        window.append(fresh);
        const std::size_t at = window.find(terminator);
        if (at != SecretString::npos) {
            if (!take(at + terminator.size() - carry.size(), out))
                return BodyEnd::OverBound;
            return dropRestOfLine();
        }
        if (!take(fresh.size(), out))
            return BodyEnd::OverBound;
        carry = window.size() > keep ? window.substr(window.size() - keep) : window;
    }
}

ReplyReader::BodyEnd ReplyReader::dropRestOfLine()
{
    for (;;) {
        const std::size_t lf = buffered_.find('\n', consumed_);
        if (lf != SecretString::npos)
            return take(lf + 1 - consumed_, nullptr) ? BodyEnd::Complete : BodyEnd::OverBound;
        if (!take(available(), nullptr))
            return BodyEnd::OverBound;
        if (fill() == 0)
            return BodyEnd::Complete;
    }
}

ReplyReader::BodyEnd ReplyReader::readChunked(ReplyHead& head, SecretString* out)
{
    std::string line;
    for (;;) {
        source_.throwIfAborted();
        if (!readLine(line))
            return BodyEnd::Cut;
        if (!countBody(lastLineLength_))  // the framing counts: endless empty chunks end too
            return BodyEnd::OverBound;
        std::string_view sizeText(line);
        sizeText = trimBlanks(sizeText.substr(0, sizeText.find(';')));
        const std::optional<std::uint64_t> size = parseHex(sizeText);
        if (!size) {
            // Hex digits too many to hold announce a chunk past any bound; taking them
            // as the last chunk would swallow the data that follows as trailer lines.
            if (isHexNumber(sizeText))
                return BodyEnd::OverBound;
            // A size that cannot be read counts as 0, the last chunk: the body ends
            // there. Everything before it came in whole chunks, while reading on would
            // mean guessing where data starts and taking framing bytes (or the next
            // reply) for body. The trailer lines that follow are read as usual.
            break;
        }
        if (*size == 0)
            break;
        if (const BodyEnd end = readCounted(*size, out); end != BodyEnd::Complete)
            return end;
        if (!readLine(line))
            return BodyEnd::Cut;
        if (!countBody(lastLineLength_))
            return BodyEnd::OverBound;
    }
    // Trailer lines join the header, within the head's limits; a close here loses no
    // body data, so it ends them.
    while (readHeadLine(line) && !line.empty())
        head.headers.push_back(splitHeaderLine(line));
    return BodyEnd::Complete;
}

void ReplyReader::drainRedirectBody(ReplyHead& head)
{
    bool starts = available() > 0;
    if (!starts) {
        try {
            starts = source_.waitReadable(limits_.redirectDrain);
        } catch (const ExchangeError&) {
            // A failed wait only means no body; an abort still ends the exchange as one.
            source_.throwIfAborted();
            starts = false;
        }
    }
    if (starts)
        readBody(head, nullptr);
}

ReplyHead ReplyReader::read(ResponseBuffer& body)
{
    ReplyHead head;
    readHead(head);
    startPhase();  // the body's time

    // A failure's body is read only to be thrown away: when it ends early or passes
    // its bound, the status line is the message, so how its reading ended is not
    // asked. A time-out or a socket error still says what happened, as anywhere else.
    switch (statusAction(head)) {
    case ReplyAction::SucceedWithoutBody:
        return head;
    case ReplyAction::SucceedWithBody: {
        SecretString content;
        switch (readBody(head, &content)) {
        case BodyEnd::Complete:
            break;
        case BodyEnd::Cut:
            throw ExchangeError(kMsgConnectionClosedGracefully);
        case BodyEnd::OverBound:
            throw ExchangeError(kMsgMaxBodyLengthExceeded);
        }
        body.append(content);
        return head;
    }
    case ReplyAction::FailWithoutBody:
        break;
    case ReplyAction::FailAfterDrain:
        drainRedirectBody(head);
        break;
    case ReplyAction::FailAfterDroppingBody:
        readBody(head, nullptr);
        break;
    case ReplyAction::FailUnsupportedDigest:
        throw ExchangeError(kMsgUnsupportedDigest);
    }
    throw ExchangeError(head.statusLine);
}

}  // namespace korvanta
