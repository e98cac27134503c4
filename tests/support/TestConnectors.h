#pragma once
// The product's connection parts (name resolver, TCP connect, TLS session) put
// together the way a test needs them, where the product's TlsConnector cannot serve:
// a name of the test certificates resolved to loopback, or a lookup that hangs.

#include "Connection.h"
#include "Limits.h"
#include "NameResolver.h"

#include <functional>
#include <string>

namespace korvanta {
struct TlsApi;
}

namespace korvanta::test {

using Lookup = std::function<LookupAnswer(const std::string& host)>;

// Every name is 127.0.0.1 at once.
LookupAnswer loopbackLookup(const std::string& host);

// TlsConnector's steps in its order, with `lookup` in place of the system's resolver and
// `api` (when given) in place of the loaded TLS library: a table with failing entries
// shows the set-up's failures.
class LookupConnector : public Connector {
public:
    explicit LookupConnector(Lookup lookup, const ExchangeLimits& limits = {}, const TlsApi* api = nullptr);
    std::unique_ptr<Connection> connect(const std::string& host, int port, const AbortSignal& abort) override;

private:
    Lookup lookup_;
    ExchangeLimits limits_;
    const TlsApi* api_;
};

}  // namespace korvanta::test
