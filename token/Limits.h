#pragma once
// How much a reply may make the tool hold or read, and how long each step may take.
// Tests pass shorter ones; these are the product's.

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
inline constexpr std::size_t kMaxCookies = 64;                // kept per HTTP client; later ones dropped
inline constexpr std::chrono::milliseconds kSendReceiveLimit{30000};
inline constexpr std::chrono::milliseconds kFirstByteLimit{30000};
inline constexpr std::chrono::milliseconds kRedirectDrainLimit{5000};

}  // namespace korvanta
