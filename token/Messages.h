#pragma once
// Every text the exchange shows the user, in one place: the failure texts, then the
// socket error texts by number (SocketErrors.cpp maps errno and resolver results to
// those numbers). Texts are UTF-8; a text of several lines breaks them with kCrLf
// (WireConstants.h), as the window shows it verbatim.

namespace korvanta {

// Failure texts.
inline constexpr char kMsgCouldNotLoadSsl[] = "Could not load SSL library.";
inline constexpr char kMsgErrorCreatingSslContext[] = "Error creating SSL context.";
inline constexpr char kMsgErrorGettingSslMethod[] = "Error getting SSL method.";
inline constexpr char kMsgErrorCreatingSslSession[] = "Error creating SSL session.";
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

// A socket error's message: this lead, the number in decimal, kCrLf, then the
// number's text below (empty when the number has none).
inline constexpr char kMsgSocketErrorLead[] = "Socket Error # ";

struct SocketErrorText {
    int number;  // Windows Sockets number: 10000 + the BSD errno of the same name, or a resolver's
    const char* text;
};

inline constexpr SocketErrorText kSocketErrorTexts[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Buffer fault."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
    // A service name the resolver does not know (EAI_SERVICE); Windows Sockets' own
    // number and wording for it (WSATYPE_NOT_FOUND).
    {10109, "Class type not found."},
    {11001, "Host not found."},
};

}  // namespace korvanta
