#pragma once
// Sockets on Windows: Winsock's SOCKET handles, failures from WSAGetLastError(), and
// the address types of winsock2.h and ws2tcpip.h.

#include <winsock2.h>
#include <ws2tcpip.h>

namespace korvanta {

using SocketHandle = SOCKET;
inline constexpr SocketHandle kNoSocket = INVALID_SOCKET;

// Windows raises no signal for a write to a socket the peer has closed: a TLS call's
// guard keeps nothing.
struct TlsCallGuardState { };

}  // namespace korvanta
