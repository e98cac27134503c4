#pragma once
// What the request puts on the wire, byte for byte: the request line, the header
// values, the form fields and the line end. Nothing here is shown to the user but
// the line end, which also breaks the lines of a message (Messages.h).

namespace korvanta {

// Request constants.
inline constexpr char kRequestTarget[] = "/oauth/2.0/token";
inline constexpr char kRequestMethod[] = "POST";
inline constexpr char kRequestVersion[] = "HTTP/1.0";
inline constexpr char kAcceptValue[] = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
inline constexpr char kUserAgentValue[] = "Mozilla/3.0 (compatible; Indy Library)";
inline constexpr char kMultipartContentTypePrefix[] = "multipart/form-data; boundary=";
inline constexpr int kHttpsPort = 443;

// Form fields.
inline constexpr char kFieldGrantType[] = "grant_type";
inline constexpr char kGrantClientCredentials[] = "client_credentials";
inline constexpr char kFieldClientId[] = "client_id";
inline constexpr char kFieldClientSecret[] = "client_secret";

// Every line of the request head and of the form-data body ends so, and every line
// but the last of a message of several lines.
inline constexpr char kCrLf[] = "\r\n";

}  // namespace korvanta
