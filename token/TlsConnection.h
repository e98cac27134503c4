#pragma once
// One TLS 1.2 connection of the exchange: a non-blocking TCP socket, the TLS
// session on it, and its own TLS context. Every wait is a poll() that also watches
// a wake-up descriptor, so another thread can end a blocked exchange at once.

#include "ByteSource.h"

#include <chrono>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace korvanta {

struct TlsApi;

class TlsConnection : public ByteSource, public ByteSink {
public:
    // `wakeFd` becomes readable when the exchange is to end (abort); it is borrowed.
    // `sendReceive` limits each wait once the TCP connection stands: the handshake's,
    // every write's, and a read's when the caller passes no shorter limit.
    TlsConnection(int wakeFd, std::chrono::milliseconds sendReceive);
    // Closes the connection if it is still open.
    ~TlsConnection() override;
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    // In this order: TLS library ready, context made, `host` resolved (IPv4, first
    // address only), TCP connected (the system's own limit), TLS 1.2 handshake with
    // SNI and certificate and host-name verification. Throws ExchangeError with the
    // user's message; nothing stays open then.
    void open(const std::string& host, int port);

    // ByteSource: an orderly close by the peer (close_notify, or a TCP FIN once the
    // handshake is done) reads as 0. An expired `limit` throws "Read timed out.".
    std::size_t read(char* buffer, std::size_t capacity, std::chrono::milliseconds limit) override;
    bool waitReadable(std::chrono::milliseconds limit) override;

    // ByteSink: all bytes or ExchangeError; a wait longer than the send/receive limit
    // is socket error 10060, a peer that has gone "Connection Closed Gracefully.".
    void write(const char* data, std::size_t size) override;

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
    void handshake(const std::string& host);
    [[noreturn]] void failHandshake(int sslResult, int savedErrno);
    [[noreturn]] void failTransfer(int sslError, int savedErrno, bool whileWriting);

    const TlsApi* api_ = nullptr;
    int wakeFd_;
    std::chrono::milliseconds sendReceive_;
    int fd_ = -1;
    ssl_ctx_st* context_ = nullptr;
    ssl_st* session_ = nullptr;
    bool sessionUsable_ = false;  // false after a fatal TLS error: no closure alert then
    bool peerClosed_ = false;     // the orderly close has been read
};

}  // namespace korvanta
