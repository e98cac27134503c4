#pragma once
// The product's Connector: a TLS 1.2 connection to the host, made in the order the
// exchange fixes: TLS library ready, context made, name resolved, TCP connected,
// handshake done.

#include "Connection.h"
#include "Limits.h"

namespace korvanta {

class TlsConnector : public Connector {
public:
    // `limits.sendReceive` bounds each connection's handshake, sending and reads.
    explicit TlsConnector(const ExchangeLimits& limits = {});

    // Throws "Could not load SSL library." before anything else, and the user's message
    // of whichever step fails after it.
    std::unique_ptr<Connection> connect(const std::string& host, int port, const AbortSignal& abort) override;

private:
    ExchangeLimits limits_;
};

}  // namespace korvanta
