// The second of the TLS connector's three steps (name, TCP, TLS): a non-blocking
// socket connected to the resolved address, waited for through waitFor() so that an
// abort ends a connect the peer never answers.

#include "TcpConnect.h"

#include "SocketErrors.h"
#include "Wait.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace korvanta {

namespace {

// The pending connect's outcome once the socket is writable: 0 or the errno.
int connectOutcome(int fd)
{
    int err = 0;
    socklen_t length = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length) != 0)
        err = errno;
    return err;
}

}  // namespace

int connectTcp(in_addr address, int port, const AbortSignal& abort)
{
    abort.throwIfRaised();
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr = address;
    target.sin_port = htons(static_cast<std::uint16_t>(port));

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        throwSocketErrorFromErrno(errno);
    try {
        // Head and body go out as two records; Nagle would hold the second back until
        // the first is acknowledged, which the peer may delay.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            if (errno != EINPROGRESS)
                throwSocketErrorFromErrno(errno);
            waitFor(fd, POLLOUT, abort, std::nullopt);
            if (const int err = connectOutcome(fd); err != 0)
                throwSocketErrorFromErrno(err);
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

}  // namespace korvanta
