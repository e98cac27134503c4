#pragma once
// Every text the exchange shows the user, in one place. Texts are UTF-8; multi-line
// texts use CR LF, as the window shows them verbatim.

namespace korvanta {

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
// Between the lines of a text of several lines.
inline constexpr char kLineBreak[] = "\r\n";

}  // namespace korvanta
