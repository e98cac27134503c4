#pragma once
// Reads one HTTP reply from a ByteSource: the head, then the body as the head frames
// it (chunked, else length, else multipart, else until close), doing what the status
// policy (StatusPolicy.h) says: the success body into a ResponseBuffer, or an
// ExchangeError with the user's message. The source is read in blocks; bytes past
// the reply stay unread in the reader. A success body holds the token: every buffer
// that holds reply bytes is wiped when freed (SecretMemory.h).

#include "ByteSource.h"
#include "Limits.h"
#include "ReplyHead.h"
#include "SecretMemory.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvanta {

class ResponseBuffer;

class ReplyReader {
public:
    explicit ReplyReader(ByteSource& source, const ExchangeLimits& limits = {});

    // Reads the reply (skipping interim 1xx replies other than 101) and acts on its
    // status. Returns the head on success, with the body appended to `body`.
    // Throws ExchangeError for every failure; `body` is then left untouched. What it
    // holds and reads is bounded by `limits` whatever the source delivers; the
    // source's throwIfAborted() is asked in every loop.
    ReplyHead read(ResponseBuffer& body);

private:
    // How a body's reading ended. Only the caller knows what each means: a success
    // body that was cut or passed its bound is a failure, a failure's body that did
    // so is simply no longer read.
    enum class BodyEnd {
        Complete,   // as framed, or at the close where the framing allows one
        Cut,        // the peer closed where the framing needed more
        OverBound,  // the body (or a chunk size too large to hold) passed its bound
    };

    void readHead(ReplyHead& head);
    // Reads the body as the head frames it; `out` null drops the bytes and bounds
    // them by maxDroppedBody instead of maxBody.
    BodyEnd readBody(ReplyHead& head, SecretString* out);
    // A 3xx body only when its first bytes are there or come within the drain limit.
    void drainRedirectBody(ReplyHead& head);
    BodyEnd readChunked(ReplyHead& head, SecretString* out);
    // Cut when the peer closed before `count` bytes came.
    BodyEnd readCounted(std::uint64_t count, SecretString* out);
    BodyEnd readMultipart(const std::string& terminator, SecretString* out);
    BodyEnd readUntilClose(SecretString* out);
    BodyEnd dropRestOfLine();
    // One line without its LF (and a CR right before it); false on an orderly
    // close before the LF. Throws past the line limit. lastLineLength_ gets the
    // bytes it took, line end included.
    bool readLine(std::string& line);
    // readLine for the head and trailers, counted against their line and byte limits.
    bool readHeadLine(std::string& line);
    // One block from the source, waiting at most what the phase has left; 0 once it
    // has closed.
    std::size_t fill();
    void startPhase();
    std::size_t available() const;
    // Counts `count` buffered bytes as body and consumes them; false (nothing
    // consumed) when they would pass the body's bound.
    [[nodiscard]] bool take(std::size_t count, SecretString* out);
    // Counts body bytes (data and framing) against the body's bound; false past it.
    [[nodiscard]] bool countBody(std::uint64_t count);

    ByteSource& source_;
    ExchangeLimits limits_;
    SecretString buffered_;                             // bytes read from the source and not consumed yet
    SecretBytes block_;                                 // one receive lands here first: only what arrived is kept
    std::size_t consumed_ = 0;                          // offset of the first unconsumed byte in buffered_
    bool firstReadDone_ = false;                        // the first read waits firstByte, later ones sendReceive
    std::chrono::steady_clock::time_point phaseEnd_{};  // the head's or the body's deadline
    std::size_t lastLineLength_ = 0;
    std::size_t headLines_ = 0;
    std::size_t headBytes_ = 0;
    std::uint64_t bodyCounted_ = 0;
    std::uint64_t bodyLimit_ = 0;
};

}  // namespace korvanta
