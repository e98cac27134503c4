// The waits of Wait.h on Windows: one select() loop over the socket and the abort
// signal's socket (Winsock waits watch sockets only). select() rather than WSAPoll:
// WSAPoll did not report a refused connect on Windows 10 before version 2004.

#include "Wait.h"

#include "SocketErrors.h"
#include "Sockets.h"

#include <algorithm>
#include <climits>

namespace korvanta {

// A datagram socket on the loopback address, connected to itself: raising sends it one
// datagram, which is never read, so it stays readable.
WakeSignal::WakeSignal()
{
    startSockets();
    handle_ = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (handle_ == INVALID_SOCKET)
        throwSocketErrorFromSystem(::WSAGetLastError());
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof self;
    u_long nonBlocking = 1;
    if (::bind(handle_, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        ::getsockname(handle_, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
        ::connect(handle_, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        ::ioctlsocket(handle_, FIONBIO, &nonBlocking) != 0) {
        const int error = ::WSAGetLastError();
        ::closesocket(handle_);
        throwSocketErrorFromSystem(error);
    }
}

WakeSignal::~WakeSignal()
{
    ::closesocket(handle_);
}

void WakeSignal::raise()
{
    const char one = 1;
    ::send(handle_, &one, 1, 0);
}

namespace {

// select()'s timeout for what is left until `deadline`: rounded up, never negative.
timeval selectTimeout(const Deadline& deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    const long long milliseconds = std::clamp<long long>(left.count(), 0, INT_MAX);
    return {static_cast<long>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000};
}

}  // namespace

WaitResult waitFor(SocketHandle socket, Readiness wanted, const AbortSignal& abort, Deadline deadline)
{
    for (;;) {
        abort.throwIfRaised();
        fd_set readable, writable, failed;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(wanted == Readiness::Readable ? socket : abort.wake().handle(), &readable);
        FD_SET(abort.wake().handle(), &readable);
        if (wanted == Readiness::Writable)
            FD_SET(socket, &writable);
        // A connect that fails is reported here, not as writable.
        FD_SET(socket, &failed);
        timeval timeout{};
        if (deadline)
            timeout = selectTimeout(deadline);
        const int ready = ::select(0, &readable, &writable, &failed, deadline ? &timeout : nullptr);
        if (ready == SOCKET_ERROR) {
            const int error = ::WSAGetLastError();
            if (error == WSAEINTR)
                continue;
            throwSocketErrorFromSystem(error);
        }
        if (FD_ISSET(abort.wake().handle(), &readable))
            throwAborted();
        if (FD_ISSET(socket, &readable) || FD_ISSET(socket, &writable) || FD_ISSET(socket, &failed))
            return WaitResult::Ready;
        if (deadline && Clock::now() >= *deadline)
            return WaitResult::TimedOut;
    }
}

}  // namespace korvanta
