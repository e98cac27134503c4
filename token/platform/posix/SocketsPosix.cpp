// The socket calls of Sockets.h on POSIX systems.

#include "Sockets.h"

#include "SocketErrors.h"

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace korvanta {

void startSockets() { }

int lastSocketError()
{
    return errno;
}

void clearLastSocketError()
{
    errno = 0;
}

void closeSocket(SocketHandle socket)
{
    ::close(socket);
}

SocketHandle openTcpSocket()
{
    const SocketHandle socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket < 0)
        throwSocketErrorFromSystem(errno);
    // Head and body go out as two records; Nagle would hold the second back until the
    // first is acknowledged, which the peer may delay.
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socket;
}

bool connectInProgress(int error)
{
    return error == EINPROGRESS;
}

int pendingConnectOutcome(SocketHandle socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    return error;
}

bool isBrokenPipe(int error)
{
    return error == EPIPE;
}

}  // namespace korvanta
