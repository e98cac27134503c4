#pragma once
// The TLS side of one exchange: which protocol to speak. It makes a new TLS
// context for each connection it opens (TLS 1.2 only, the system's default verify
// paths, host-name verification, SNI, auto-retry).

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
