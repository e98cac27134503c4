// One token click's exchange (TokenRequest.h): the body filled with the three form
// fields, the HTTP client on the TLS connector, and the reply's text for the window.

#include "TokenRequest.h"
#include "TokenRequestParts.h"

#include "FormDataBody.h"
#include "HttpClient.h"
#include "ResponseBuffer.h"
#include "TlsConnector.h"
#include "WireConstants.h"

#include <utility>

namespace korvanta {

std::string defaultTokenUrl()
{
    return std::string("https://") + KORVANTA_TOKEN_HOST + kRequestTarget;
}

struct TokenRequest::Parts {
    Parts(std::string tokenUrl, const ExchangeLimits& limits)
        : connector(limits),
          client(connector, limits),
          url(std::move(tokenUrl))
    { }

    ResponseBuffer response;
    FormDataBody body;
    TlsConnector connector;
    HttpClient client;
    std::string url;
};

TokenRequest::TokenRequest(std::u16string_view apiKey, std::u16string_view secretKey, std::string url,
                           ExchangeLimits limits)
    : parts_(std::make_unique<Parts>(std::move(url), limits))
{
    const std::string_view grant = kGrantClientCredentials;  // ASCII: one unit per byte
    parts_->body.AddFormField(kFieldGrantType, std::u16string(grant.begin(), grant.end()));
    parts_->body.AddFormField(kFieldClientId, apiKey);
    parts_->body.AddFormField(kFieldClientSecret, secretKey);
}

TokenRequest::~TokenRequest() = default;

void TokenRequest::Post()
{
    parts_->client.Post(parts_->url, parts_->body, parts_->response);
}

void TokenRequest::abort()
{
    parts_->client.abort();
}

std::u16string TokenRequest::DataString() const
{
    return parts_->response.DataString();
}

const ResponseBuffer& TokenRequestParts::response(const TokenRequest& request)
{
    return request.parts_->response;
}

const FormDataBody& TokenRequestParts::body(const TokenRequest& request)
{
    return request.parts_->body;
}

}  // namespace korvanta
