#pragma once
// The four objects of one token click, made together and released together:
// the response buffer, the HTTP client, its TLS handler and the form-data body
// holding "grant_type", "client_id" and "client_secret".

#include "FormDataBody.h"
#include "HttpClient.h"
#include "ResponseBuffer.h"
#include "TlsHandler.h"

#include <string>
#include <string_view>

namespace korvanta {

// "https://" + the build's endpoint host + "/oauth/2.0/token".
std::string defaultTokenUrl();

class TokenRequest {
public:
    TokenRequest(std::u16string_view apiKey, std::u16string_view secretKey, std::string url = defaultTokenUrl(),
                 ExchangeLimits limits = {});

    // The blocking exchange; throws ExchangeError. On success response() holds the body.
    void Post();
    // Thread-safe; see HttpClient::abort().
    void abort();

    const ResponseBuffer& response() const { return response_; }
    const FormDataBody& body() const { return body_; }

private:
    ResponseBuffer response_;
    TlsHandler tlsHandler_;
    FormDataBody body_;
    HttpClient client_;
    std::string url_;
};

}  // namespace korvanta
