// Puts a connection together from its three parts: the name resolver
// (NameResolver.h), the TCP connect (TcpConnect.h) and the TLS session
// (TlsConnection.h), all waiting through Wait.h. HttpClient sees only the result.

#include "TlsConnector.h"

#include "TcpConnect.h"
#include "TlsConnection.h"
#include "TlsLibrary.h"
#include "TrustSource.h"

#include <utility>

namespace korvanta {

TlsConnector::TlsConnector(const ExchangeLimits& limits, Lookup lookup, Library library, Trust trust)
    : limits_(limits),
      lookup_(std::move(lookup)),
      library_(std::move(library)),
      trust_(std::move(trust))
{ }

std::unique_ptr<Connection> TlsConnector::connect(const std::string& host, int port, const AbortSignal& abort)
{
    // The context first: a broken TLS setup fails before anything goes on the wire.
    auto connection = std::make_unique<TlsConnection>(library_(), trust_, abort, limits_.sendReceive);
    const in_addr address = resolveHost(host, abort, lookup_);
    connection->handshake(connectTcp(address, port, abort), host);
    return connection;
}

}  // namespace korvanta
