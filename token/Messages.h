#pragma once
// Every fixed text and limit of the exchange lives here, so each rule of the wire
// has exactly one place. Texts are UTF-8; multi-line texts use CR LF as the
// window shows them verbatim.

#include <chrono>
#include <cstddef>
#include <cstdint>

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
// What a reply may make the tool hold or read. A real token reply is a head of a few
// hundred bytes and a body under 1 KB; these leave room a hundredfold and more.
inline constexpr std::uint64_t kMaxBodyLength = 1024 * 1024;    // success body, chunk framing counted
inline constexpr std::uint64_t kMaxDroppedBody = 64 * 1024;     // failure body read and thrown away
inline constexpr std::size_t kMaxHeadLines = 256;               // status lines, headers, trailers, interim replies
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;         // the same lines with their line ends
inline constexpr std::size_t kMaxInterimReplies = 16;           // 1xx replies before the real one
inline constexpr std::size_t kMaxCookies = 64;                  // kept per HTTP client; later ones dropped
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
inline constexpr char kMsgMaxBodyLengthExceeded[] = "Max body length exceeded.";
inline constexpr char kMsgMaxHeaderLinesExceeded[] = "Max header lines exceeded.";
inline constexpr char kMsgMaxHeaderSizeExceeded[] = "Max header size exceeded.";
inline constexpr char kMsgMaxInterimRepliesExceeded[] = "Max interim replies exceeded.";
inline constexpr char kMsgUnsupportedDigest[] =
    "Unsupported hash algorithm. This implementation supports only MD5 encoding.";
inline constexpr char kMsgNoUnicodeMapping[] =
    "No mapping for the Unicode character exists in the target multi-byte code page";
inline constexpr char kMsgInvalidUrl[] = "Invalid URL.";  // not https://host[:port]/path
inline constexpr char kLineBreak[] = "\r\n";

}  // namespace korvanta
