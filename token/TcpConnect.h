#pragma once
// The TCP connection under the TLS session.

#include "PlatformSocket.h"

namespace korvanta {

class AbortSignal;

// A non-blocking, connected TCP socket to `address`:`port`, for the caller to close
// (closeSocket).
// Connecting has no limit of its own (the system's applies: 10060), but an abort ends
// it at once. Throws the socket error of the failure (10061 "Connection refused.").
SocketHandle connectTcp(in_addr address, int port, const AbortSignal& abort);

}  // namespace korvanta
