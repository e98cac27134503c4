#pragma once
// The HTTP client of the exchange: one POST of a form-data body over a connection its
// connector makes, the reply body into a ResponseBuffer. Knows nothing of windows or
// of TLS; blocks the calling thread.

#include "Limits.h"

#include <memory>
#include <string>

namespace korvanta {

class Connector;
class FormDataBody;
class ResponseBuffer;

class HttpClient {
public:
    // `connector` is borrowed and must outlive the client.
    explicit HttpClient(Connector& connector, ExchangeLimits limits = {});
    // Closes a connection that is still open.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // POSTs the body to `url` ("https://host[:port][/path]"; the port is for tests, the
    // product's URL names none) and appends a success reply's body to `response`.
    // Throws ExchangeError with the user's message on every failure.
    void Post(const std::string& url, const FormDataBody& body, ResponseBuffer& response);

    // May be called from any thread: makes a running Post fail promptly (its connection
    // is closed as it ends) and every later Post fail before it starts. Used when the window
    // closes during a request.
    void abort();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvanta
