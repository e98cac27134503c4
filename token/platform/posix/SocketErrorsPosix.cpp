// How failures on POSIX systems become the socket error numbers the user sees: errno
// values and resolver (EAI_*) results map to Windows Sockets numbers here.

#include "SocketErrors.h"

#include <cerrno>
#include <netdb.h>

namespace korvanta {

const int kSystemErrorInterrupted = EINTR;

namespace {

struct ErrnoNumber {
    int posixErrno;
    int number;  // Windows Sockets number the user sees
};

// Matched by the errno's NAME: the Linux values differ from the BSD ones that the
// Windows numbers are built from (10000 + BSD value). The texts are in Messages.h.
constexpr ErrnoNumber kErrnoNumbers[] = {
    {EINTR, 10004},         {EBADF, 10009},        {EACCES, 10013},          {EFAULT, 10014},
    {EINVAL, 10022},        {EMFILE, 10024},       {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},
    {EALREADY, 10037},      {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},     {ENETUNREACH, 10051},     {ENETRESET, 10052},
    {ECONNABORTED, 10053},  {ECONNRESET, 10054},   {ENOBUFS, 10055},         {EISCONN, 10056},
    {ENOTCONN, 10057},      {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},  {ELOOP, 10062},        {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},  {ENOTEMPTY, 10066},
};

// Windows has no number for an invalid service name; its own is WSATYPE_NOT_FOUND.
constexpr int kSocketErrorTypeNotFound = 10109;

}  // namespace

int socketErrorNumberFromSystem(int err)
{
    if (err == EAGAIN)  // the same value as EWOULDBLOCK on Linux, not everywhere
        err = EWOULDBLOCK;
    if (err == 0)
        return 0;
    for (const auto& entry : kErrnoNumbers) {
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
        return socketErrorNumberFromSystem(ENOBUFS);
    case EAI_SYSTEM:
        return err != 0 ? socketErrorNumberFromSystem(err) : kSocketErrorHostNotFound;
    case EAI_FAMILY:
        return socketErrorNumberFromSystem(EAFNOSUPPORT);
    case EAI_SOCKTYPE:
        return socketErrorNumberFromSystem(ESOCKTNOSUPPORT);
    case EAI_SERVICE:
        return kSocketErrorTypeNotFound;
    default:  // EAI_BADFLAGS, EAI_OVERFLOW and anything newer: a bad request to the resolver
        return socketErrorNumberFromSystem(EINVAL);
    }
}

int systemErrorOfResolver(int gaiResult, int err)
{
    return gaiResult == EAI_SYSTEM ? err : 0;
}

}  // namespace korvanta
