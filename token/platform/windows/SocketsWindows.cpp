// The socket calls of Sockets.h on Windows (Winsock 2).

#include "Sockets.h"

#include "SocketErrors.h"

#include <mutex>

namespace korvanta {

void startSockets()
{
    // Started once for the life of the process; Windows cleans up at exit.
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data{};
        if (const int error = ::WSAStartup(MAKEWORD(2, 2), &data); error != 0)
            throwSocketErrorFromSystem(error);
    });
}

int lastSocketError()
{
    return ::WSAGetLastError();
}

void clearLastSocketError()
{
    ::WSASetLastError(0);
}

void closeSocket(SocketHandle socket)
{
    ::closesocket(socket);
}

SocketHandle openTcpSocket()
{
    startSockets();
    // WSA_FLAG_NO_HANDLE_INHERIT: a program started meanwhile does not keep the connection open.
    const SocketHandle socket =
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
        throwSocketErrorFromSystem(::WSAGetLastError());
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
        const int error = ::WSAGetLastError();
        ::closesocket(socket);
        throwSocketErrorFromSystem(error);
    }
    // Head and body go out as two records; Nagle would hold the second back until the
    // first is acknowledged, which the peer may delay.
    const BOOL on = TRUE;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return socket;
}

bool connectInProgress(int error)
{
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}

int pendingConnectOutcome(SocketHandle socket)
{
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        error = ::WSAGetLastError();
    return error;
}

bool isBrokenPipe(int)
{
    return false;
}

}  // namespace korvanta
