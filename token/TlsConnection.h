#pragma once
// One TLS 1.2 connection of the exchange: a non-blocking TCP socket, the TLS
// session on it, and its own TLS context. Every wait is a poll() that also watches
// a wake-up descriptor, so another thread can end a blocked exchange at once.

#include "ByteSource.h"
#include "TlsHandler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <netinet/in.h>

struct ssl_ctx_st;
struct ssl_st;

namespace korvanta {

struct TlsApi;

// One name lookup: IPv4 only, the first address. `result` is getaddrinfo()'s (0 on
// success, EAI_* otherwise) and `sysErrno` errno for EAI_SYSTEM.
struct NameLookupResult {
    int result = 0;
    int sysErrno = 0;
    sockaddr_in address{};
};
using NameLookup = std::function<NameLookupResult(const std::string& host)>;

// The system resolver (getaddrinfo, IPv4, first address).
NameLookupResult systemNameLookup(const std::string& host);

class TlsConnection : public ByteSource, public ByteSink {
public:
    // `wakeFd` becomes readable when the exchange is to end (abort); it is borrowed and
    // looked at before every TLS call as well as in every wait. `sendReceive` limits
    // the handshake as a whole, the sending from beginSending() on as a whole, and
    // a read's wait when the caller passes no shorter limit. `lookup` resolves the
    // host (the system's resolver unless a test injects one).
    TlsConnection(int wakeFd, std::chrono::milliseconds sendReceive, NameLookup lookup = systemNameLookup);
    // Closes the connection if it is still open.
    ~TlsConnection() override;
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    // In this order: TLS library ready, context made, `host` resolved (IPv4, first
    // address only), TCP connected (the system's own limit), handshake in `protocol`
    // alone with SNI and certificate and host-name verification. Throws ExchangeError
    // with the user's message; nothing stays open then.
    void open(const std::string& host, int port, TlsProtocol protocol = TlsProtocol::Tls1_2);

    // ByteSource: an orderly close by the peer (close_notify, or a TCP FIN once the
    // handshake is done) reads as 0. An expired `limit` throws "Read timed out.".
    std::size_t read(char* buffer, std::size_t capacity, std::chrono::milliseconds limit) override;
    bool waitReadable(std::chrono::milliseconds limit) override;

    // ByteSink: all bytes or ExchangeError; the send/receive limit passing is socket
    // error 10060, a peer that has gone "Connection Closed Gracefully.". The limit
    // counts from the last beginSending(), or from each write without one.
    void write(const char* data, std::size_t size) override;
    // The request is about to go out: its writes share one send/receive limit.
    void beginSending();
    // Throws the abort failure once the wake-up descriptor is readable.
    void throwIfAborted() override;

    // Sends the TLS closure alert (without waiting for the peer's) and closes the
    // socket. Safe to call more than once.
    void close();

    bool isOpen() const { return fd_ >= 0; }
    // The negotiated protocol ("TLSv1.2"); empty before the handshake.
    std::string protocolName() const;

private:
    enum class Wait { Ready, TimedOut };
    // Waits for `events` on the socket or the wake-up descriptor; a negative limit
    // waits without one. Throws the abort failure when woken.
    Wait waitFor(short events, std::chrono::milliseconds limit);
    void connectSocket(const std::string& host, int port);
    sockaddr_in resolve(const std::string& host);
    void handshake(const std::string& host);
    [[noreturn]] void failHandshake(int sslResult, int savedErrno);
    [[noreturn]] void failTransfer(int sslError, int savedErrno, bool whileWriting);

    const TlsApi* api_ = nullptr;
    int wakeFd_;
    std::chrono::milliseconds sendReceive_;
    NameLookup lookup_;
    std::chrono::steady_clock::time_point sendEnd_{};  // set by beginSending()
    bool sending_ = false;
    int fd_ = -1;
    ssl_ctx_st* context_ = nullptr;
    ssl_st* session_ = nullptr;
    bool sessionUsable_ = false;  // false after a fatal TLS error: no closure alert then
    bool peerClosed_ = false;     // the orderly close has been read
};

}  // namespace korvanta
