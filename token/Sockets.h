#pragma once
// The socket calls that differ between platforms, behind one set of names: the rest of
// the exchange is written once. Each platform defines them in its own folder
// (platform/posix, platform/windows), chosen by CMake.

#include "PlatformSocket.h"

namespace korvanta {

// Makes sockets usable in this process (Winsock's WSAStartup, once); nothing to do on
// POSIX. Safe from any thread; every function below that makes a socket calls it.
void startSockets();

// The calling thread's last socket failure (errno, or WSAGetLastError()), and clearing it.
int lastSocketError();
void clearLastSocketError();

void closeSocket(SocketHandle socket);

// A non-blocking TCP socket that child processes do not inherit, with Nagle off.
// Throws the socket error when none can be made.
SocketHandle openTcpSocket();

// Whether a non-blocking connect() that failed with `error` is still under way.
bool connectInProgress(int error);

// The outcome of a pending connect once the socket is ready: 0 or the socket error.
int pendingConnectOutcome(SocketHandle socket);

// Whether `error`, left by a write, says the peer has closed the connection (EPIPE).
// Windows reports that as a reset, which keeps its own number.
bool isBrokenPipe(int error);

}  // namespace korvanta
