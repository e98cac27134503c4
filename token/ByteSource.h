#pragma once
// The two halves of a connection (Connection.h): where the reply reader gets its
// bytes and where the request goes. The TLS connection in the product; a memory
// buffer in tests and fuzzers.

#include <chrono>
#include <cstddef>

namespace korvanta {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads at most `capacity` (> 0) bytes into `buffer`, waiting at most `limit` for
    // the first of them. Returns the count (> 0), or 0 once the peer has closed the
    // connection in an orderly way (and on every call after that).
    // Throws ExchangeError on any failure; when nothing arrives within `limit` the
    // message is "Read timed out.".
    virtual std::size_t read(char* buffer, std::size_t capacity, std::chrono::milliseconds limit) = 0;

    // True when bytes (or the orderly close) are available now or arrive within
    // `limit`; false when the limit passes first. Consumes nothing.
    virtual bool waitReadable(std::chrono::milliseconds limit) = 0;

    // Throws the abort failure once the exchange has been asked to end. Readers call
    // it in every loop, so bytes that are always there cannot keep them going.
    virtual void throwIfAborted() { }
};

// The writing half of a connection, for the request.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all bytes or throws ExchangeError.
    virtual void write(const char* data, std::size_t size) = 0;
};

}  // namespace korvanta
