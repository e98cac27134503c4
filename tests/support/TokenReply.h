#pragma once
// The endpoint's token reply as the tests and test programs script it: an HTTP 200 with
// a JSON body, and the body of a granted token.

#include <string>
#include <string_view>

namespace korvanta::test {

// An access token in the form the endpoint issues.
inline constexpr char kAccessToken[] = "24.6c5e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-8574074";

// A 200 reply with `body` as its JSON.
inline std::string ok(std::string_view body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + std::string(body);
}

// The body of a granted token, its other fields as the endpoint sends them.
inline std::string tokenJson(std::string_view accessToken = kAccessToken)
{
    return R"({"refresh_token":"25.b55","expires_in":2592000,"session_key":"9mzd",)"
           R"("access_token":")" +
           std::string(accessToken) +
           R"(",)"
           R"("scope":"public brain_all_scope"})";
}

}  // namespace korvanta::test
