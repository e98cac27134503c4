#pragma once
// How much a reply may make the tool hold or read, and how long each step may take.
// ExchangeLimits holds them all; tests pass shorter ones, the defaults are the product's.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace korvanta {

inline constexpr std::size_t kMaxLineLength = 16384;  // status and header lines, CR counted
// What a reply may make the tool hold or read. A real token reply is a head of a few
// hundred bytes and a body under 1 KB; these leave room a hundredfold and more.
inline constexpr std::uint64_t kMaxBodyLength = 1024 * 1024;  // success body, chunk framing counted
inline constexpr std::uint64_t kMaxDroppedBody = 64 * 1024;   // failure body read and thrown away
inline constexpr std::size_t kMaxHeadLines = 256;             // status lines, headers, trailers, interim replies
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;       // the same lines with their line ends
inline constexpr std::size_t kMaxInterimReplies = 16;         // 1xx replies before the real one
inline constexpr std::chrono::milliseconds kSendReceiveLimit{30000};
inline constexpr std::chrono::milliseconds kFirstByteLimit{30000};
inline constexpr std::chrono::milliseconds kRedirectDrainLimit{5000};

// The limits of one exchange, handed as a whole to every part that keeps one.
struct ExchangeLimits {
    std::chrono::milliseconds firstByte = kFirstByteLimit;  // request sent -> first reply byte
    // Once connected: the handshake as a whole, the sending as a whole, and every later
    // receive and each reply phase as a whole (the head from its first byte to its empty
    // line, interim replies included, then the body). A peer that drips a byte now and
    // then cannot stretch any of them past it.
    std::chrono::milliseconds sendReceive = kSendReceiveLimit;
    std::chrono::milliseconds redirectDrain = kRedirectDrainLimit;  // 3xx body must start within this
    std::uint64_t maxBody = kMaxBodyLength;                         // success body as sent (chunk framing counted)
    std::uint64_t maxDroppedBody = kMaxDroppedBody;                 // past it a failure stops reading: the status line
    std::size_t maxHeadLines = kMaxHeadLines;  // every line of the head, trailers and interim replies
    std::size_t maxHeadBytes = kMaxHeadBytes;  // the same lines' bytes, line ends counted
    std::size_t maxInterimReplies = kMaxInterimReplies;
    std::size_t maxLineLength = kMaxLineLength;
};

}  // namespace korvanta
