#pragma once
// The seam between the HTTP client and the network: the client asks a Connector for a
// Connection to the URL's host and port, writes the request to it and reads the reply
// from it. The product's connector is TlsConnector; tests hand in one held in memory.

#include "ByteSource.h"

#include <memory>
#include <string>

namespace korvanta {

class AbortSignal;

// One connection: the reply's bytes come from its ByteSource side, the request goes out
// through its ByteSink side. It carries one request only.
class Connection : public ByteSource, public ByteSink {
public:
    // Ends the connection (orderly where it still can be); safe to call more than once.
    virtual void close() = 0;
};

class Connector {
public:
    virtual ~Connector() = default;
    // A connection ready for the request. Every wait in it, and in the connection made,
    // ends with the abort failure once `abort` is raised; `abort` outlives the
    // connection. Throws ExchangeError with the user's message; nothing stays open then.
    virtual std::unique_ptr<Connection> connect(const std::string& host, int port, const AbortSignal& abort) = 0;
};

}  // namespace korvanta
