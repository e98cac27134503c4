#pragma once
// A ByteSource over a script held in memory, for tests and fuzzers.
//
// The script is a list of chunks; each read hands out bytes of the current chunk
// only (never across a chunk edge), so a test decides exactly how the reply is
// split into receives. When the chunks are used up the source ends the way the
// test chose: an orderly close (read returns 0, waitReadable true), a stall (read
// throws "Read timed out.", waitReadable false) or a given ExchangeError.
// Every limit the reader asked for is recorded.

#include "ByteSource.h"
#include "ExchangeError.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::test {

class MemoryByteSource : public ByteSource {
public:
    enum class End { Close, Stall, Error };

    MemoryByteSource() = default;
    // The whole text as one chunk, then the given end.
    explicit MemoryByteSource(std::string_view bytes, End end = End::Close);

    // Appends a chunk; an empty chunk is ignored.
    MemoryByteSource& chunk(std::string_view bytes);
    MemoryByteSource& endWithClose();
    MemoryByteSource& endWithStall();
    MemoryByteSource& endWithError(ExchangeError error);
    // Hands out at most this many bytes per read (1 feeds byte by byte); 0 = no cap.
    MemoryByteSource& maxPerRead(std::size_t cap);
    // From the moment `count` bytes have been handed out, throwIfAborted() throws
    // `error`, as a connection does once the window has asked the exchange to end.
    MemoryByteSource& abortAfter(std::size_t count, ExchangeError error);

    std::size_t read(char* buffer, std::size_t capacity, std::chrono::milliseconds limit) override;
    bool waitReadable(std::chrono::milliseconds limit) override;
    void throwIfAborted() override;

    // The limit of every read call, in order (including the one that ended it).
    const std::vector<std::chrono::milliseconds>& readLimits() const { return readLimits_; }
    const std::vector<std::chrono::milliseconds>& waitLimits() const { return waitLimits_; }
    std::size_t readCalls() const { return readLimits_.size(); }
    // Largest capacity any read offered (the reader's block size).
    std::size_t largestCapacity() const { return largestCapacity_; }
    // Bytes handed out so far / still scripted.
    std::size_t delivered() const { return delivered_; }
    std::size_t remaining() const;

private:
    std::vector<std::string> chunks_;
    std::size_t chunkIndex_ = 0;
    std::size_t offset_ = 0;
    std::size_t cap_ = 0;
    End end_ = End::Close;
    std::optional<ExchangeError> error_;
    std::optional<std::size_t> abortAt_;
    std::optional<ExchangeError> abortError_;
    std::vector<std::chrono::milliseconds> readLimits_;
    std::vector<std::chrono::milliseconds> waitLimits_;
    std::size_t largestCapacity_ = 0;
    std::size_t delivered_ = 0;
};

}  // namespace korvanta::test
