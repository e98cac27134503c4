#include "TokenRequest.h"

#include "WireConstants.h"

#include <string_view>
#include <utility>

namespace korvanta {

std::string defaultTokenUrl()
{
    return std::string("https://") + KORVANTA_TOKEN_HOST + kRequestTarget;
}

TokenRequest::TokenRequest(std::u16string_view apiKey, std::u16string_view secretKey, std::string url,
                           ExchangeLimits limits)
    : client_(limits),
      url_(std::move(url))
{
    const std::string_view grant = kGrantClientCredentials;  // ASCII: one unit per byte
    body_.AddFormField(kFieldGrantType, std::u16string(grant.begin(), grant.end()));
    body_.AddFormField(kFieldClientId, apiKey);
    body_.AddFormField(kFieldClientSecret, secretKey);
    tlsHandler_.setProtocol(TlsProtocol::Tls1_2);
    client_.setTlsHandler(&tlsHandler_);
}

void TokenRequest::Post()
{
    client_.Post(url_, body_, response_);
}

void TokenRequest::abort()
{
    client_.abort();
}

}  // namespace korvanta
