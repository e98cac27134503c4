// How failures on Windows become the socket error numbers the user sees: Winsock's
// numbers are those numbers already, and getaddrinfo() returns them too.

#include "SocketErrors.h"

#include "PlatformSocket.h"

namespace korvanta {

const int kSystemErrorInterrupted = WSAEINTR;

int socketErrorNumberFromSystem(int err)
{
    return err;
}

int socketErrorNumberFromResolver(int gaiResult, int)
{
    switch (gaiResult) {
    case 0:
        return 0;
    case WSAHOST_NOT_FOUND:
    case WSATRY_AGAIN:
    case WSANO_RECOVERY:
    case WSANO_DATA:
        // Whatever the resolver's reason, the user learns that the host was not found.
        return kSocketErrorHostNotFound;
    default:
        return gaiResult;
    }
}

int systemErrorOfResolver(int, int)
{
    return 0;
}

}  // namespace korvanta
