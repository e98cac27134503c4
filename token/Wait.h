#pragma once
// Every wait of an exchange: on a socket (or the resolver's done signal) until it is
// ready, the exchange is aborted or a deadline passes. The abort signal lives here too,
// since every wait watches it: another thread raises it and a blocked exchange ends at once.

#include "PlatformSocket.h"

#include <atomic>
#include <chrono>
#include <optional>

namespace korvanta {

using Clock = std::chrono::steady_clock;

// When a wait gives up; none for a wait bounded only by the abort signal.
using Deadline = std::optional<Clock::time_point>;

// Now plus `limit`.
Deadline deadlineAfter(std::chrono::milliseconds limit);

// A handle a wait can watch: readable once raised, and from then on. Raising is safe from
// any thread. (An eventfd on Linux; on Windows a loopback datagram socket that sends
// to itself, since Winsock waits watch sockets only.)
class WakeSignal {
public:
    // Throws the socket error when no handle can be made.
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void raise();
    SocketHandle handle() const { return handle_; }

private:
    SocketHandle handle_ = kNoSocket;
};

class AbortSignal {
public:
    void raise();
    bool raised() const { return raised_.load(); }
    // Throws the abort failure (socket error 10004) once raised.
    void throwIfRaised() const;
    const WakeSignal& wake() const { return wake_; }

private:
    WakeSignal wake_;
    std::atomic<bool> raised_{false};
};

// The failure an aborted exchange ends with: "Socket Error # 10004".
[[noreturn]] void throwAborted();

enum class Readiness { Readable, Writable };
enum class WaitResult { Ready, TimedOut };

// Waits until `socket` is `wanted` (errors and hang-ups count: the next call on it says
// what they are) or `deadline` passes. Throws the abort failure once `abort` is raised,
// and the socket error when the wait itself fails. The time left is rounded up to whole
// milliseconds, so a wait never returns TimedOut before its deadline.
WaitResult waitFor(SocketHandle socket, Readiness wanted, const AbortSignal& abort, Deadline deadline);

}  // namespace korvanta
