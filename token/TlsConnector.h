#pragma once
// The product's Connector: a TLS 1.2 connection to the host, made in the order the
// exchange fixes: TLS library ready, context made, name resolved, TCP connected,
// handshake done.

#include "Connection.h"
#include "Limits.h"
#include "NameResolver.h"

#include <functional>
#include <string>

namespace korvanta {

struct TlsApi;
class TrustSource;

// The product's defaults for the connector's parts (TlsLibrary.h, TrustSource.h).
const TlsApi& tlsLibrary();
TrustSource* sharedTrustSource(const TlsApi& api);

class TlsConnector : public Connector {
public:
    // Resolves a host name (NameResolver.h); run on a thread of its own.
    using Lookup = std::function<LookupAnswer(const std::string& host)>;
    // The TLS library's table, asked for first on every connect; throws "Could not load
    // SSL library." when it cannot be had.
    using Library = std::function<const TlsApi&()>;
    // What a context trusts; nullptr when it cannot be made (TrustSource.h).
    using Trust = std::function<TrustSource*(const TlsApi& api)>;

    // `limits.sendReceive` bounds each connection's handshake, sending and reads. The
    // parts default to the product's: the system's resolver, the library opened on the
    // first exchange, the process's trust source.
    explicit TlsConnector(const ExchangeLimits& limits = {}, Lookup lookup = systemLookup, Library library = tlsLibrary,
                          Trust trust = sharedTrustSource);

    // Throws "Could not load SSL library." before anything else, and the user's message
    // of whichever step fails after it.
    std::unique_ptr<Connection> connect(const std::string& host, int port, const AbortSignal& abort) override;

private:
    ExchangeLimits limits_;
    Lookup lookup_;
    Library library_;
    Trust trust_;
};

}  // namespace korvanta
