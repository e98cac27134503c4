#pragma once
// A scripted TLS server on 127.0.0.1 for the exchange and window tests. It listens
// on an ephemeral port as soon as it is constructed (no waiting needed), serves
// every connection on its own thread, records the exact request bytes (the head,
// then exactly Content-Length bytes), and then plays its behaviour: a raw reply in
// one or several writes followed by a close, keeping the connection open, or a
// stall until release() or destruction; or one of the misbehaviours below.
//
// The client trusts the peer's certificates only through the test's environment
// (SSL_CERT_FILE pointing at tests/certs/ca.pem).

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvanta::test {

// Which certificate the peer shows.
enum class PeerCertificate {
    Localhost,    // DNS:localhost + IP:127.0.0.1 from the trusted test CA
    WrongHost,    // DNS:wrong-host.test only, from the trusted test CA
    UntrustedCa,  // DNS:localhost from a CA the client does not trust
    Expired,      // DNS:localhost from the trusted CA, expired in 2020
    // For aip.example.test (tests resolve it to 127.0.0.1 themselves), from the trusted CA:
    PartialWildcard,  // DNS:a*.example.test only
    CnOnly,           // CN=aip.example.test and no subjectAltName
    Wildcard,         // DNS:*.example.test only
    AddressAsName,    // DNS:127.0.0.1 only: the address spelled as a name, from the trusted CA
};

struct PeerBehaviour {
    enum class Kind {
        Reply,                 // read the request, write the reply pieces, then `after`
        CloseAfterAccept,      // end the TCP connection at once, without a byte of TLS
        CloseDuringHandshake,  // read the client's first TLS record, then close: no alert
        CloseAfterRequest,     // read the request, then close (closure alert + FIN), no reply
        ResetAfterRequest,     // read the request, then reset the connection (RST)
        DripHandshake,         // read the client's first TLS record, then answer with a
                               // record header and one byte of its body every `writePause`
    };
    enum class After {
        Close,              // closure alert, then close the socket
        CloseWithoutAlert,  // just close the socket (TCP FIN)
        KeepOpen,           // read on until the client closes; see PeerConnection
        Stall,              // neither read nor close until release() or destruction
        Stream,             // write `streamPiece` again and again until the client goes
    };

    Kind kind = Kind::Reply;
    std::vector<std::string> replyWrites;  // the raw reply, one element per write
    After after = After::Close;
    bool holdReplyUntilReleased = false;  // stall between request and reply
    PeerCertificate certificate = PeerCertificate::Localhost;
    std::string chainFile;  // when set, shown in place of `certificate`: a PEM chain, leaf first
    std::string keyFile;    // the leaf's key for `chainFile`
    bool tls13Only = false;                   // refuse every version below TLS 1.3
    std::chrono::milliseconds writePause{0};  // between two reply writes (a dripping peer)
    std::chrono::milliseconds readPause{0};   // between two reads of the request (a slow reader)
    std::string streamPiece;                  // After::Stream

    static PeerBehaviour reply(std::string raw, After after = After::Close);
    static PeerBehaviour replyInPieces(std::vector<std::string> writes, After after = After::Close);
    static PeerBehaviour misbehave(Kind kind);
    static PeerBehaviour withCertificate(PeerCertificate certificate, std::string raw);
    static PeerBehaviour withChain(std::string chainFile, std::string keyFile, std::string raw);
};

// What the peer saw on one connection.
struct PeerConnection {
    std::string request;           // head and exactly Content-Length body bytes
    bool requestComplete = false;  // the whole request arrived
    bool helloReceived = false;    // CloseDuringHandshake, DripHandshake: the client's first record is in
    bool handshakeDone = false;
    std::string protocol;                // "TLSv1.2", "TLSv1.3" once the handshake is done
    std::string serverName;              // SNI the client sent, empty when none
    bool clientSentCloseNotify = false;  // KeepOpen: the client's closure alert arrived
    bool clientClosedTcp = false;        // KeepOpen: then its FIN (or reset)
    bool finished = false;               // the peer is done with this connection
};

class LoopbackTlsPeer {
public:
    explicit LoopbackTlsPeer(
        PeerBehaviour behaviour = PeerBehaviour::reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"));
    // Ends every connection (stalled ones too) and joins its threads.
    ~LoopbackTlsPeer();
    LoopbackTlsPeer(const LoopbackTlsPeer&) = delete;
    LoopbackTlsPeer& operator=(const LoopbackTlsPeer&) = delete;

    int port() const { return port_; }
    // "https://localhost:<port>/oauth/2.0/token"
    std::string url() const;

    // The request bytes of each connection so far, in the order accepted.
    std::vector<std::string> requests() const;
    int connectionCount() const;
    std::vector<PeerConnection> connections() const;

    // Waits until connection `index` has a complete request / is finished; false
    // when `limit` passes first.
    bool waitForRequest(std::size_t index, std::chrono::milliseconds limit) const;
    bool waitForFinished(std::size_t index, std::chrono::milliseconds limit) const;
    // The same for the client's first TLS record (the handshake kinds that misbehave).
    bool waitForHello(std::size_t index, std::chrono::milliseconds limit) const;

    // Lets stalled connections go on: a held reply is written, a stall after the
    // reply ends with a close. Later connections do not stall at all.
    void release();

    // The directory of the test certificates.
    static std::string certificateDirectory();

private:
    struct Shared;
    class Session;
    void acceptLoop();
    // One connection, by kind of behaviour: plain TCP, a broken handshake, or TLS.
    void serve(int fd, std::size_t index);

    PeerBehaviour behaviour_;
    int listenFd_ = -1;
    int port_ = 0;
    std::shared_ptr<Shared> shared_;
    std::thread acceptThread_;
};

}  // namespace korvanta::test
