#pragma once
// The HTTP client of the exchange: one POST of a form-data body over TLS, its reply
// body into a ResponseBuffer. Knows nothing of windows; blocks the calling thread.

#include "Limits.h"
#include "ReplyReader.h"
#include "TlsConnection.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace korvanta {

class FormDataBody;
class ResponseBuffer;
class TlsHandler;

struct ExchangeLimits {
    // Once connected: the handshake, the sending, the reply's head and its body, each
    // as a whole and each wait within them.
    std::chrono::milliseconds sendReceive = kSendReceiveLimit;
    std::chrono::milliseconds firstByte = kFirstByteLimit;  // request sent -> first reply byte
    std::chrono::milliseconds redirectDrain = kRedirectDrainLimit;
    std::uint64_t maxBody = kMaxBodyLength;  // success body
};

class HttpClient {
public:
    explicit HttpClient(ExchangeLimits limits = {});
    // Closes a connection that is still open: the TLS closure alert, then the socket.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The TLS settings of every connection from now on (TLS 1.2 without a handler).
    // The handler is borrowed and must outlive the client.
    void setTlsHandler(TlsHandler* handler);

    // How host names are resolved; the system's resolver unless a test hands in its own.
    void setNameLookup(NameLookup lookup);

    // POSTs the body to `url` ("https://host[:port]/path"; the port is for tests, the
    // product's URL names none) and appends a success reply's body to `response`.
    // Throws ExchangeError with the user's message on every failure.
    void Post(const std::string& url, const FormDataBody& body, ResponseBuffer& response);

    // May be called from any thread: makes a running Post fail promptly and closes its
    // connection. Used when the window closes during a request.
    void abort();

    // Cookies the replies set: kept for the life of the client (the first kMaxCookies),
    // never sent.
    std::vector<std::string> cookies() const;

    // Whether the last Post left its connection open (its reply asked for keep-alive).
    bool connectionOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvanta
