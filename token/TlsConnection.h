#pragma once
// The TLS session of one connection: its own TLS 1.2 context, the handshake over a
// connected socket, then read, write and close through the TLS library's table, with
// the texts of every failure. Every wait goes through waitFor(), watching the abort.

#include "Connection.h"
#include "Wait.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace korvanta {

struct TlsApi;
class TrustSource;

class TlsConnection : public Connection {
public:
    // Makes the connection's context: TLS 1.2 alone, offered and accepted, what `trust`
    // gives for `api` (nullptr: it could not be made), peer verification, auto-retry.
    // Nothing goes on the wire yet.
    // `sendReceive` limits the handshake as a whole, the sending as a whole (from the
    // first write) and a read's wait when the caller passes no shorter limit.
    // Throws "Error getting SSL method." or "Error creating SSL context." and the TLS
    // library's text.
    TlsConnection(const TlsApi& api, const std::function<TrustSource*(const TlsApi&)>& trust, const AbortSignal& abort,
                  std::chrono::milliseconds sendReceive);
    // Closes the connection if it is still open.
    ~TlsConnection() override;
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    // Takes over `socket`, connected and non-blocking, and runs the handshake with SNI
    // (names only, never an address) and certificate and host-name verification (an
    // address matched as an address). Throws ExchangeError with the user's message.
    void handshake(SocketHandle socket, const std::string& host);

    // ByteSource: an orderly close by the peer (close_notify, or a TCP FIN once the
    // handshake is done) reads as 0. An expired `limit` throws "Read timed out.".
    std::size_t read(char* buffer, std::size_t capacity, std::chrono::milliseconds limit) override;
    bool waitReadable(std::chrono::milliseconds limit) override;
    // Throws the abort failure once the abort signal is raised.
    void throwIfAborted() override;

    // ByteSink: all bytes or ExchangeError; the send/receive limit passing is socket
    // error 10060, a peer that has gone "Connection Closed Gracefully.".
    void write(const char* data, std::size_t size) override;

    // Sends the TLS closure alert (without waiting for the peer's) and closes the
    // socket. Safe to call more than once.
    void close() override;

private:
    WaitResult waitFor(Readiness wanted, Deadline deadline);
    void configureSession(const std::string& host);
    [[noreturn]] void failHandshake(int sslResult, int savedErrno);
    [[noreturn]] void failTransfer(int sslError, int savedErrno, bool whileWriting);

    const TlsApi* api_;
    const AbortSignal& abort_;
    std::chrono::milliseconds sendReceive_;
    Deadline sendEnd_;  // set by the first write
    SocketHandle socket_ = kNoSocket;
    ssl_ctx_st* context_ = nullptr;
    ssl_st* session_ = nullptr;
    bool sessionUsable_ = false;  // false after a fatal TLS error: no closure alert then
    bool peerClosed_ = false;     // the orderly close has been read
};

}  // namespace korvanta
