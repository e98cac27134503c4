#pragma once
// Sockets on POSIX systems: a socket is a file descriptor, a failure is in errno, and the
// address types come from the usual headers.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>

namespace korvanta {

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

// What a TLS call's guard keeps (TlsCallGuards.h): the thread's signal mask before it,
// and whether a SIGPIPE was pending already.
struct TlsCallGuardState {
    sigset_t previous;
    bool alreadyPending = false;
};

}  // namespace korvanta
