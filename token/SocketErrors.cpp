#include "SocketErrors.h"

#include "ExchangeError.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>

namespace korvanta {

namespace {

struct SocketErrorEntry {
    int number;      // Windows Sockets number the user sees
    int posixErrno;  // the errno of the same name; 0 when none exists
    const char* text;
};

// Matched by the errno's NAME: the Linux values differ from the BSD ones that the
// Windows numbers are built from (10000 + BSD value).
constexpr SocketErrorEntry kSocketErrors[] = {
    {10004, EINTR, "Interrupted system call."},
    {10009, EBADF, "Bad file number."},
    {10013, EACCES, "Access denied."},
    {10014, EFAULT, "Buffer fault."},
    {10022, EINVAL, "Invalid argument."},
    {10024, EMFILE, "Too many open files."},
    {10035, EWOULDBLOCK, "Operation would block."},
    {10036, EINPROGRESS, "Operation now in progress."},
    {10037, EALREADY, "Operation already in progress."},
    {10038, ENOTSOCK, "Socket operation on non-socket."},
    {10039, EDESTADDRREQ, "Destination address required."},
    {10040, EMSGSIZE, "Message too long."},
    {10041, EPROTOTYPE, "Protocol wrong type for socket."},
    {10042, ENOPROTOOPT, "Bad protocol option."},
    {10043, EPROTONOSUPPORT, "Protocol not supported."},
    {10044, ESOCKTNOSUPPORT, "Socket type not supported."},
    {10045, EOPNOTSUPP, "Operation not supported on socket."},
    {10046, EPFNOSUPPORT, "Protocol family not supported."},
    {10047, EAFNOSUPPORT, "Address family not supported by protocol family."},
    {10048, EADDRINUSE, "Address already in use."},
    {10049, EADDRNOTAVAIL, "Cannot assign requested address."},
    {10050, ENETDOWN, "Network is down."},
    {10051, ENETUNREACH, "Network is unreachable."},
    {10052, ENETRESET, "Net dropped connection or reset."},
    {10053, ECONNABORTED, "Software caused connection abort."},
    {10054, ECONNRESET, "Connection reset by peer."},
    {10055, ENOBUFS, "No buffer space available."},
    {10056, EISCONN, "Socket is already connected."},
    {10057, ENOTCONN, "Socket is not connected."},
    {10058, ESHUTDOWN, "Cannot send or receive after socket is closed."},
    {10059, ETOOMANYREFS, "Too many references, cannot splice."},
    {10060, ETIMEDOUT, "Connection timed out."},
    {10061, ECONNREFUSED, "Connection refused."},
    {10062, ELOOP, "Too many levels of symbolic links."},
    {10063, ENAMETOOLONG, "File name too long."},
    {10064, EHOSTDOWN, "Host is down."},
    {10065, EHOSTUNREACH, "No route to host."},
    {10066, ENOTEMPTY, "Directory not empty"},
    {kSocketErrorHostNotFound, 0, "Host not found."},
};

// Windows has no number for an invalid service name; its own is WSATYPE_NOT_FOUND.
constexpr int kSocketErrorTypeNotFound = 10109;

}  // namespace

int socketErrorNumberFromErrno(int err)
{
    if (err == EAGAIN)  // the same value as EWOULDBLOCK on Linux, not everywhere
        err = EWOULDBLOCK;
    if (err == 0)
        return 0;
    for (const auto& entry : kSocketErrors) {
        if (entry.posixErrno == err)
            return entry.number;
    }
    // No Windows equivalent (EPIPE, EIO, ...): the errno itself; socketErrorMessage
    // then shows the system's own text for it.
    return err;
}

int socketErrorNumberFromResolver(int gaiResult, int err)
{
    switch (gaiResult) {
    case 0:
        return 0;
    case EAI_NONAME:
    case EAI_AGAIN:
    case EAI_FAIL:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        // Whatever the resolver's reason, the user learns that the host was not found.
        return kSocketErrorHostNotFound;
    case EAI_MEMORY:
        return socketErrorNumberFromErrno(ENOBUFS);
    case EAI_SYSTEM:
        return err != 0 ? socketErrorNumberFromErrno(err) : kSocketErrorHostNotFound;
    case EAI_FAMILY:
        return socketErrorNumberFromErrno(EAFNOSUPPORT);
    case EAI_SOCKTYPE:
        return socketErrorNumberFromErrno(ESOCKTNOSUPPORT);
    case EAI_SERVICE:
        return kSocketErrorTypeNotFound;
    default:  // EAI_BADFLAGS, EAI_OVERFLOW and anything newer: a bad request to the resolver
        return socketErrorNumberFromErrno(EINVAL);
    }
}

std::string socketErrorText(int number)
{
    for (const auto& entry : kSocketErrors) {
        if (entry.number == number)
            return entry.text;
    }
    return {};
}

std::string socketErrorMessage(int number)
{
    std::string text = socketErrorText(number);
    // Numbers below the Windows range are errno values without an equivalent; the
    // system's text tells more than an empty line would.
    if (text.empty() && number > 0 && number < 10000)
        text = std::strerror(number);
    return "Socket Error # " + std::to_string(number) + "\r\n" + text;
}

void throwSocketErrorFromErrno(int err)
{
    const int number = socketErrorNumberFromErrno(err);
    throw ExchangeError(socketErrorMessage(number), {.socketError = number, .sysErrno = err});
}

}  // namespace korvanta
