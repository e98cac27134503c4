// The second of the TLS connector's three steps (name, TCP, TLS): a non-blocking
// socket connected to the resolved address, waited for through waitFor() so that an
// abort ends a connect the peer never answers.

#include "TcpConnect.h"

#include "SocketErrors.h"
#include "Sockets.h"
#include "Wait.h"

#include <cstdint>

namespace korvanta {

SocketHandle connectTcp(in_addr address, int port, const AbortSignal& abort)
{
    abort.throwIfRaised();
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr = address;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    const SocketHandle socket = openTcpSocket();
    try {
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            const int error = lastSocketError();
            if (!connectInProgress(error))
                throwSocketErrorFromSystem(error);
            waitFor(socket, Readiness::Writable, abort, std::nullopt);
            if (const int outcome = pendingConnectOutcome(socket); outcome != 0)
                throwSocketErrorFromSystem(outcome);
        }
    } catch (...) {
        closeSocket(socket);
        throw;
    }
    return socket;
}

}  // namespace korvanta
