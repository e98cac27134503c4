// The one poll() loop of the exchange and the abort signal it watches. The name lookup,
// the TCP connect and the TLS session all wait through waitFor(), so an abort and a
// deadline end each of them the same way.

#include "Wait.h"

#include "ExchangeError.h"
#include "SocketErrors.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace korvanta {

Deadline deadlineAfter(std::chrono::milliseconds limit)
{
    return Clock::now() + limit;
}

AbortSignal::AbortSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (fd_ < 0)
        throwSocketErrorFromErrno(errno);
}

AbortSignal::~AbortSignal()
{
    ::close(fd_);
}

void AbortSignal::raise()
{
    raised_.store(true);
    const std::uint64_t one = 1;
    // The counter only grows; it is never read, so the descriptor stays readable.
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void AbortSignal::throwIfRaised() const
{
    if (raised())
        throwAborted();
}

void throwAborted()
{
    throw ExchangeError(socketErrorMessage(kSocketErrorInterrupted),
                        {.socketError = kSocketErrorInterrupted, .sysErrno = EINTR});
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

WaitResult waitFor(int fd, short events, const AbortSignal& abort, Deadline deadline)
{
    for (;;) {
        abort.throwIfRaised();
        const int timeout = pollTimeout(deadline);
        pollfd fds[2] = {{fd, events, 0}, {abort.fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throwSocketErrorFromErrno(errno);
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
