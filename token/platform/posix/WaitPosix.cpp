// The waits of Wait.h on POSIX systems: one poll() loop over the socket and the abort
// signal's eventfd. The name lookup, the TCP connect and the TLS session all wait
// through it, so an abort and a deadline end each of them the same way.

#include "Wait.h"

#include "SocketErrors.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace korvanta {

WakeSignal::WakeSignal() : handle_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (handle_ < 0)
        throwSocketErrorFromSystem(errno);
}

WakeSignal::~WakeSignal()
{
    ::close(handle_);
}

void WakeSignal::raise()
{
    const std::uint64_t one = 1;
    // The counter only grows; it is never read, so the descriptor stays readable.
    [[maybe_unused]] const ssize_t written = ::write(handle_, &one, sizeof one);
}

namespace {

// poll()'s timeout for what is left until `deadline`: rounded up, never negative.
int pollTimeout(const Deadline& deadline)
{
    if (!deadline)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

}  // namespace

WaitResult waitFor(SocketHandle socket, Readiness wanted, const AbortSignal& abort, Deadline deadline)
{
    const short events = wanted == Readiness::Readable ? POLLIN : POLLOUT;
    for (;;) {
        abort.throwIfRaised();
        const int timeout = pollTimeout(deadline);
        pollfd fds[2] = {{socket, events, 0}, {abort.wake().handle(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throwSocketErrorFromSystem(errno);
        }
        if (fds[1].revents != 0)
            throwAborted();
        if (fds[0].revents != 0)
            return WaitResult::Ready;
        if (deadline && Clock::now() >= *deadline)
            return WaitResult::TimedOut;
    }
}

}  // namespace korvanta
