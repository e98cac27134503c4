// LookupConnector: TlsConnector's three steps with the test's lookup. The steps are the
// product's own, so only the name lookup differs from a real exchange.

#include "TestConnectors.h"

#include "TcpConnect.h"
#include "TlsConnection.h"
#include "TlsLibrary.h"

#include <arpa/inet.h>

#include <utility>

namespace korvanta::test {

LookupAnswer loopbackLookup(const std::string&)
{
    LookupAnswer answer;
    answer.address.s_addr = htonl(INADDR_LOOPBACK);
    return answer;
}

LookupConnector::LookupConnector(Lookup lookup, const ExchangeLimits& limits, const TlsApi* api)
    : lookup_(std::move(lookup)),
      limits_(limits),
      api_(api)
{ }

std::unique_ptr<Connection> LookupConnector::connect(const std::string& host, int port, const AbortSignal& abort)
{
    auto connection = std::make_unique<TlsConnection>(api_ ? *api_ : tlsLibrary(), abort, limits_.sendReceive);
    const in_addr address = resolveHost(host, abort, lookup_);
    connection->handshake(connectTcp(address, port, abort), host);
    return connection;
}

}  // namespace korvanta::test
