#pragma once
// Every fixed text and limit of the exchange lives here, so each rule of the wire
// has exactly one place. Texts are UTF-8; multi-line texts use CR LF as the
// window shows them verbatim.

#include <chrono>
#include <cstddef>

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

// Limits.
inline constexpr std::size_t kMaxLineLength = 16384;  // status and header lines, CR counted
inline constexpr std::chrono::milliseconds kSendReceiveLimit{30000};
inline constexpr std::chrono::milliseconds kFirstByteLimit{30000};
inline constexpr std::chrono::milliseconds kRedirectDrainLimit{5000};

// Failure texts.
inline constexpr char kMsgCouldNotLoadSsl[] = "Could not load SSL library.";
inline constexpr char kMsgErrorCreatingSslContext[] = "Error creating SSL context.";
inline constexpr char kMsgErrorGettingSslMethod[] = "Error getting SSL method.";
inline constexpr char kMsgErrorCreatingSslSession[] = "Error creating SSL session.";
inline constexpr char kMsgErrorBindingData[] = "Error binding data to SSL socket.";
inline constexpr char kMsgErrorSettingFd[] = "Error setting File Descriptor for SSL";
inline constexpr char kMsgErrorConnectingSsl[] = "Error connecting with SSL.";
inline constexpr char kMsgEofViolatesProtocol[] = "EOF was observed that violates the protocol";
inline constexpr char kMsgConnectionClosedGracefully[] = "Connection Closed Gracefully.";
inline constexpr char kMsgReadTimedOut[] = "Read timed out.";
inline constexpr char kMsgMaxLineLengthExceeded[] = "Max line length exceeded.";
inline constexpr char kMsgUnsupportedDigest[] =
    "Unsupported hash algorithm. This implementation supports only MD5 encoding.";
inline constexpr char kMsgNoUnicodeMapping[] =
    "No mapping for the Unicode character exists in the target multi-byte code page";
inline constexpr char kMsgInvalidUrl[] = "Invalid URL.";  // not https://host[:port]/path
inline constexpr char kLineBreak[] = "\r\n";

}  // namespace korvanta
