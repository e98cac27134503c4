#pragma once
// The request head the endpoint must see for `body`, spelled out here rather than taken
// from the product's constants, so a typo there shows.

#include "FormDataBody.h"

#include <string>

namespace korvanta::test {

inline std::string expectedHead(const FormDataBody& body)
{
    return "POST /oauth/2.0/token HTTP/1.0\r\n"
           "Connection: keep-alive\r\n"
           "Content-Type: multipart/form-data; boundary=" +
           body.boundary() +
           "\r\n"
           "Content-Length: " +
           std::to_string(body.bytes().size()) +
           "\r\n"
           "Host: localhost\r\n"
           "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
           "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
           "\r\n";
}

}  // namespace korvanta::test
