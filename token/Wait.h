#pragma once
// Every wait of an exchange: on a socket (or the resolver's done signal) until it is
// ready, the exchange is aborted or a deadline passes. The abort signal lives here too,
// since every wait watches it: another thread raises it and a blocked exchange ends at once.

#include <atomic>
#include <chrono>
#include <optional>

namespace korvanta {

using Clock = std::chrono::steady_clock;

// When a wait gives up; none for a wait bounded only by the abort signal.
using Deadline = std::optional<Clock::time_point>;

// Now plus `limit`.
Deadline deadlineAfter(std::chrono::milliseconds limit);

// Readable once raised, and from then on. Raising is safe from any thread.
class AbortSignal {
public:
    // Throws the socket error of errno when no descriptor can be made.
    AbortSignal();
    ~AbortSignal();
    AbortSignal(const AbortSignal&) = delete;
    AbortSignal& operator=(const AbortSignal&) = delete;

    void raise();
    bool raised() const { return raised_.load(); }
    // Throws the abort failure (socket error 10004) once raised.
    void throwIfRaised() const;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::atomic<bool> raised_{false};
};

// The failure an aborted exchange ends with: "Socket Error # 10004".
[[noreturn]] void throwAborted();

enum class WaitResult { Ready, TimedOut };

// Waits until `fd` reports one of `events` (errors and hang-ups count: the next call on
// it says what they are) or `deadline` passes. Throws the abort failure once `abort` is
// raised, and the socket error when poll() fails. The time left is rounded up to whole
// milliseconds, so a wait never returns TimedOut before its deadline.
WaitResult waitFor(int fd, short events, const AbortSignal& abort, Deadline deadline);

}  // namespace korvanta
