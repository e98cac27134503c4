#pragma once
// What one ReplyReader::read leaves behind, success or failure, in one value that
// tests and the reply fuzzer compare: how a reply is cut into receives must never
// change it.

#include "ByteSource.h"
#include "ExchangeError.h"
#include "ReplyReader.h"
#include "ResponseBuffer.h"

#include <string>

namespace korvanta::test {

struct ReplyOutcome {
    bool ok = false;
    std::string error;  // the failure's message, empty on success
    ReplyHead head;     // filled on success only
    std::string body;   // the response buffer after read()
};

inline ReplyOutcome readReplyOutcome(ByteSource& source, ExchangeLimits limits)
{
    ReplyOutcome outcome;
    ResponseBuffer buffer;
    ReplyReader reader(source, limits);
    try {
        outcome.head = reader.read(buffer);
        outcome.ok = true;
    } catch (const ExchangeError& e) {
        outcome.error = e.what();
    }
    outcome.body = buffer.bytes();
    return outcome;
}

}  // namespace korvanta::test
