#pragma once
// The TLS settings an HTTP client's connections use: which protocol version to
// offer and accept (and no other). TlsConnection::open applies it to the new context
// it makes for each connection, beside what never varies: the system's default
// verify paths, strict host-name verification, SNI and auto-retry. A client without
// a handler speaks TLS 1.2 too.

namespace korvanta {

enum class TlsProtocol { Tls1_2 };

class TlsHandler {
public:
    void setProtocol(TlsProtocol protocol) { protocol_ = protocol; }
    TlsProtocol protocol() const { return protocol_; }

private:
    TlsProtocol protocol_ = TlsProtocol::Tls1_2;
};

}  // namespace korvanta
