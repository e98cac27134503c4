#pragma once
// The objects of one token click, made together and released together: the response
// buffer, the HTTP client, the TLS connector that makes its connection, and the
// form-data body holding "grant_type", "client_id" and "client_secret".

#include "Limits.h"

#include <memory>
#include <string>
#include <string_view>

namespace korvanta {

// "https://" + the build's endpoint host + "/oauth/2.0/token".
std::string defaultTokenUrl();

class TokenRequest {
public:
    TokenRequest(std::u16string_view apiKey, std::u16string_view secretKey, std::string url = defaultTokenUrl(),
                 ExchangeLimits limits = {});
    ~TokenRequest();
    TokenRequest(const TokenRequest&) = delete;
    TokenRequest& operator=(const TokenRequest&) = delete;

    // The blocking exchange; throws ExchangeError. On success the response holds the body.
    void Post();
    // Thread-safe; see HttpClient::abort().
    void abort();

    // The response buffer's text (its DataString): the reply body decoded as UTF-8.
    // Throws ExchangeError("No mapping for the Unicode character exists in the target
    // multi-byte code page") when it is not valid UTF-8.
    std::u16string DataString() const;

private:
    friend struct TokenRequestParts;  // tests and benchmarks look inside through it
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace korvanta
