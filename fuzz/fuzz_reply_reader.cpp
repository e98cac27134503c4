// Reply bytes of any shape through ReplyReader::read.
//
// Input layout: byte 0 chooses how the source ends (bit 0: orderly close or a
// stall) and how many chunk sizes follow (bits 1-3, 0 to 7); each of those bytes
// is one receive size (1 to 256), used in turn until the reply is used up. So
// truncation at any point (the end byte) and odd receive sizes are both explored.
//
// Checked, aborting on a violation:
// - only ExchangeError leaves read(); a failure leaves the response buffer empty;
// - the outcome (success or message, status line, headers, body) is the same as
//   with the reply handed over in one piece: how TLS records happen to split a
//   reply must never change what the user sees;
// - the body holds no more bytes than the reply, nor more than the body limit;
// - the reader reads at most one block past the point where a limit ends it;
// - DataString of a success body agrees with a reference decoder written the other
//   way round (decode any lead byte's sequence, then reject overlong forms,
//   surrogates and values above U+10FFFF): the same UTF-16 text, or failure with
//   the "No mapping" message exactly when the reference finds the bytes invalid.
// Hangs and unbounded memory are caught by libFuzzer's -timeout and -rss_limit_mb.

#include "ExchangeError.h"
#include "MemoryByteSource.h"
#include "Messages.h"
#include "ReplyOutcome.h"
#include "ReplyReader.h"
#include "ResponseBuffer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using korvanta::ExchangeError;
using korvanta::ExchangeLimits;
using korvanta::ReplyHead;
using korvanta::ReplyReader;
using korvanta::ResponseBuffer;
using korvanta::test::MemoryByteSource;

// The memory source never waits, so the waits only have to be distinct; the phase
// limit is far beyond any input, so how long an input takes never decides. The size
// limits are small enough for inputs of -max_len to pass each of them (the head's
// bytes still above one line at the line limit).
ExchangeLimits fuzzLimits()
{
    ExchangeLimits limits;
    limits.firstByte = std::chrono::milliseconds(1);
    limits.sendReceive = std::chrono::hours(1);
    limits.redirectDrain = std::chrono::milliseconds(3);
    limits.maxBody = 8192;
    limits.maxDroppedBody = 2048;
    limits.maxHeadLines = 64;
    limits.maxHeadBytes = 24 * 1024;
    limits.maxInterimReplies = 4;
    return limits;
}
const ExchangeLimits kLimits = fuzzLimits();

using Outcome = korvanta::test::ReplyOutcome;

Outcome readReply(MemoryByteSource& source)
{
    return korvanta::test::readReplyOutcome(source, kLimits);
}

// Strict UTF-8 to UTF-16, nullopt for any ill-formed sequence.
std::optional<std::u16string> referenceUtf8(std::string_view bytes)
{
    std::u16string text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return std::nullopt;
        }
        if (bytes.size() - i < length)
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return std::nullopt;
        if (code >= 0x10000) {
            text.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return text;
}

[[noreturn]] void violated(const char* what)
{
    std::fprintf(stderr, "fuzz_reply_reader: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool stall = (data[0] & 1) != 0;
    std::size_t sizeCount = (data[0] >> 1) & 7;
    ++data;
    --size;
    if (sizeCount > size)
        sizeCount = size;
    std::vector<std::size_t> receiveSizes;
    for (std::size_t i = 0; i < sizeCount; ++i)
        receiveSizes.push_back(std::size_t{data[i]} + 1);
    const std::string_view reply(reinterpret_cast<const char*>(data + sizeCount), size - sizeCount);

    MemoryByteSource chunked;
    if (receiveSizes.empty()) {
        chunked.chunk(reply);
    } else {
        std::size_t at = 0;
        for (std::size_t i = 0; at < reply.size(); ++i) {
            const std::size_t step = receiveSizes[i % receiveSizes.size()];
            chunked.chunk(reply.substr(at, step));
            at += step;
        }
    }
    MemoryByteSource whole(reply);
    if (stall) {
        chunked.endWithStall();
        whole.endWithStall();
    } else {
        chunked.endWithClose();
        whole.endWithClose();
    }

    const Outcome outcome = readReply(chunked);
    if (!outcome.ok && !outcome.body.empty())
        violated("a failure left bytes in the response buffer");
    if (outcome.body.size() > reply.size())
        violated("the body is longer than the reply");
    if (outcome.body.size() > kLimits.maxBody)
        violated("the body is longer than its limit");
    if (chunked.delivered() > reply.size())
        violated("the source handed out more than the reply");

    const Outcome reference = readReply(whole);
    if (outcome.ok != reference.ok || outcome.error != reference.error)
        violated("the outcome depends on how the reply was split into receives");
    if (outcome.body != reference.body)
        violated("the body depends on how the reply was split into receives");
    if (outcome.head.statusLine != reference.head.statusLine || outcome.head.statusCode != reference.head.statusCode ||
        outcome.head.headers != reference.head.headers)
        violated("the head depends on how the reply was split into receives");

    if (outcome.ok) {
        ResponseBuffer text;
        text.append(outcome.body);
        const std::optional<std::u16string> expected = referenceUtf8(outcome.body);
        try {
            if (text.DataString() != expected)
                violated("DataString differs from the reference decoder");
        } catch (const ExchangeError& e) {
            if (expected || std::strcmp(e.what(), korvanta::kMsgNoUnicodeMapping) != 0)
                violated("DataString failed on valid UTF-8 or with another message");
        }
        (void)outcome.head.keepAlive();
    }
    return 0;
}
