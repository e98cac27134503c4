// From errno and resolver results to the socket error numbers and texts the user
// sees: the numbers checked against the rule they follow (10000 + the BSD errno),
// the mapping as a whole for distinct numbers that all have a text.

#include "SocketErrors.h"
#include "ExchangeError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <netdb.h>
#include <set>
#include <string>

namespace korvanta {
namespace {

// Windows Sockets numbers are 10000 + the BSD errno of the same name. The BSD values
// are written here from BSD's <errno.h>, not taken from the code, so a row mapped by
// the Linux value (ECONNREFUSED is 111 here, 61 on BSD) or a mistyped number fails.
constexpr int kWindowsSocketsBase = 10000;

struct ErrnoCase {
    const char* label;
    int err;       // this system's value
    int bsdErrno;  // the value of the same name on BSD
    const char* text;
};

const ErrnoCase kErrnoCases[] = {
    {"EINTR", EINTR, 4, "Interrupted system call."},
    {"EBADF", EBADF, 9, "Bad file number."},
    {"EACCES", EACCES, 13, "Access denied."},
    {"EFAULT", EFAULT, 14, "Buffer fault."},
    {"EINVAL", EINVAL, 22, "Invalid argument."},
    {"EMFILE", EMFILE, 24, "Too many open files."},
    {"EWOULDBLOCK", EWOULDBLOCK, 35, "Operation would block."},
    {"EAGAIN", EAGAIN, 35, "Operation would block."},
    {"EINPROGRESS", EINPROGRESS, 36, "Operation now in progress."},
    {"EALREADY", EALREADY, 37, "Operation already in progress."},
    {"ENOTSOCK", ENOTSOCK, 38, "Socket operation on non-socket."},
    {"EDESTADDRREQ", EDESTADDRREQ, 39, "Destination address required."},
    {"EMSGSIZE", EMSGSIZE, 40, "Message too long."},
    {"EPROTOTYPE", EPROTOTYPE, 41, "Protocol wrong type for socket."},
    {"ENOPROTOOPT", ENOPROTOOPT, 42, "Bad protocol option."},
    {"EPROTONOSUPPORT", EPROTONOSUPPORT, 43, "Protocol not supported."},
    {"ESOCKTNOSUPPORT", ESOCKTNOSUPPORT, 44, "Socket type not supported."},
    {"EOPNOTSUPP", EOPNOTSUPP, 45, "Operation not supported on socket."},
    {"EPFNOSUPPORT", EPFNOSUPPORT, 46, "Protocol family not supported."},
    {"EAFNOSUPPORT", EAFNOSUPPORT, 47, "Address family not supported by protocol family."},
    {"EADDRINUSE", EADDRINUSE, 48, "Address already in use."},
    {"EADDRNOTAVAIL", EADDRNOTAVAIL, 49, "Cannot assign requested address."},
    {"ENETDOWN", ENETDOWN, 50, "Network is down."},
    {"ENETUNREACH", ENETUNREACH, 51, "Network is unreachable."},
    {"ENETRESET", ENETRESET, 52, "Net dropped connection or reset."},
    {"ECONNABORTED", ECONNABORTED, 53, "Software caused connection abort."},
    {"ECONNRESET", ECONNRESET, 54, "Connection reset by peer."},
    {"ENOBUFS", ENOBUFS, 55, "No buffer space available."},
    {"EISCONN", EISCONN, 56, "Socket is already connected."},
    {"ENOTCONN", ENOTCONN, 57, "Socket is not connected."},
    {"ESHUTDOWN", ESHUTDOWN, 58, "Cannot send or receive after socket is closed."},
    {"ETOOMANYREFS", ETOOMANYREFS, 59, "Too many references, cannot splice."},
    {"ETIMEDOUT", ETIMEDOUT, 60, "Connection timed out."},
    {"ECONNREFUSED", ECONNREFUSED, 61, "Connection refused."},
    {"ELOOP", ELOOP, 62, "Too many levels of symbolic links."},
    {"ENAMETOOLONG", ENAMETOOLONG, 63, "File name too long."},
    {"EHOSTDOWN", EHOSTDOWN, 64, "Host is down."},
    {"EHOSTUNREACH", EHOSTUNREACH, 65, "No route to host."},
    {"ENOTEMPTY", ENOTEMPTY, 66, "Directory not empty"},
};

// Every result getaddrinfo() can give, and one it cannot (yet): each becomes a number
// with a text, so no lookup failure shows an empty line under its number.
struct ResolverCase {
    const char* label;
    int gai;
    int err;  // errno beside EAI_SYSTEM
    int number;
};

const ResolverCase kResolverCases[] = {
    {"EAI_NONAME", EAI_NONAME, 0, 11001},
    {"EAI_AGAIN", EAI_AGAIN, 0, 11001},
    {"EAI_FAIL", EAI_FAIL, 0, 11001},
#ifdef EAI_NODATA
    {"EAI_NODATA", EAI_NODATA, 0, 11001},
#endif
#ifdef EAI_ADDRFAMILY
    {"EAI_ADDRFAMILY", EAI_ADDRFAMILY, 0, 11001},
#endif
    {"EAI_MEMORY", EAI_MEMORY, 0, 10055},
    {"EAI_SYSTEM with ECONNREFUSED", EAI_SYSTEM, ECONNREFUSED, 10061},
    {"EAI_SYSTEM with EMFILE", EAI_SYSTEM, EMFILE, 10024},
    {"EAI_SYSTEM with errno 0: nothing more to say than not found", EAI_SYSTEM, 0, 11001},
    {"EAI_FAMILY", EAI_FAMILY, 0, 10047},
    {"EAI_SOCKTYPE", EAI_SOCKTYPE, 0, 10044},
    {"EAI_SERVICE", EAI_SERVICE, 0, 10109},
    {"EAI_BADFLAGS", EAI_BADFLAGS, 0, 10022},
#ifdef EAI_OVERFLOW
    {"EAI_OVERFLOW", EAI_OVERFLOW, 0, 10022},
#endif
    {"an unknown code", -12345, 0, 10022},
};

TEST(SocketErrors, EachErrnoOfTheTableIs10000PlusItsBsdValueWithItsText)
{
    for (const ErrnoCase& c : kErrnoCases) {
        SCOPED_TRACE(c.label);
        const int number = socketErrorNumberFromSystem(c.err);
        EXPECT_EQ(number, kWindowsSocketsBase + c.bsdErrno);
        EXPECT_EQ(socketErrorText(number), c.text);
        EXPECT_EQ(socketErrorMessage(number), "Socket Error # " + std::to_string(number) + "\r\n" + c.text);
    }
}

// Properties of the whole mapping rather than of its rows, so that a row with a
// mistyped errno or number fails even where the named table above was edited along.
// Every errno value up to the kernel's largest is tried; the Windows range is 10000-11999.
constexpr int kLastErrno = 4095;
constexpr int kFirstWindowsNumber = 10000;
constexpr int kLastWindowsNumber = 11999;

bool isWindowsNumber(int number)
{
    return number >= kFirstWindowsNumber && number <= kLastWindowsNumber;
}

// Two errno values never share a number, or the user could not tell their causes
// apart; every number the table gives has a text.
TEST(SocketErrors, EachErrnoMapsToADistinctNumberWithAText)
{
    std::map<int, int> errnoOfNumber;
    for (int err = 1; err <= kLastErrno; ++err) {
        const int number = socketErrorNumberFromSystem(err);
        if (number == err)
            continue;  // no equivalent: the errno itself, shown with the system's text
        if (err == EAGAIN && EAGAIN != EWOULDBLOCK)
            continue;  // the alias, below
        SCOPED_TRACE("errno " + std::to_string(err) + " (" + std::strerror(err) + ")");
        EXPECT_TRUE(isWindowsNumber(number)) << number;
        EXPECT_FALSE(socketErrorText(number).empty()) << number;
        const auto [seen, first] = errnoOfNumber.emplace(number, err);
        EXPECT_TRUE(first) << number << " already belongs to errno " << seen->second;
    }
    // No row beyond those named above (EAGAIN and EWOULDBLOCK counting once).
    std::set<int> named;
    for (const ErrnoCase& c : kErrnoCases)
        named.insert(c.err == EAGAIN ? EWOULDBLOCK : c.err);
    EXPECT_EQ(errnoOfNumber.size(), named.size());
}

// The reverse: every number with a text is reached, by an errno or by the resolver.
// A row whose errno is already taken by an earlier row can never be shown.
TEST(SocketErrors, EveryNumberWithATextIsReachable)
{
    std::set<int> reached;
    for (const ResolverCase& c : kResolverCases)
        reached.insert(socketErrorNumberFromResolver(c.gai, c.err));
    for (int err = 1; err <= kLastErrno; ++err)
        reached.insert(socketErrorNumberFromSystem(err));
    for (int number = kFirstWindowsNumber; number <= kLastWindowsNumber; ++number) {
        if (socketErrorText(number).empty())
            continue;
        SCOPED_TRACE(number);
        EXPECT_EQ(reached.count(number), 1u) << socketErrorText(number);
    }
}

// EAGAIN and EWOULDBLOCK are one value on Linux and two on some systems (then the
// sweep above skips EAGAIN): under either name a would-block is 10035 with its text.
TEST(SocketErrors, WouldBlockHasOneNumberUnderBothNames)
{
    EXPECT_EQ(socketErrorNumberFromSystem(EAGAIN), socketErrorNumberFromSystem(EWOULDBLOCK));
    EXPECT_EQ(socketErrorMessage(socketErrorNumberFromSystem(EAGAIN)), "Socket Error # 10035\r\nOperation would block.");
}

TEST(SocketErrors, HostNotFoundHasItsOwnRow)
{
    EXPECT_EQ(socketErrorMessage(kSocketErrorHostNotFound), "Socket Error # 11001\r\nHost not found.");
}

TEST(SocketErrors, AnErrnoWithoutEquivalentKeepsItsNumberAndTheSystemText)
{
    // EPIPE and EIO have no Windows Sockets number: the message must still say something.
    for (const int err : {EPIPE, EIO}) {
        SCOPED_TRACE(err);
        EXPECT_EQ(socketErrorNumberFromSystem(err), err);
        EXPECT_EQ(socketErrorText(err), "");
        EXPECT_EQ(socketErrorMessage(err), "Socket Error # " + std::to_string(err) + "\r\n" + std::strerror(err));
    }
}

TEST(SocketErrors, ANumberOutsideTheTableHasAnEmptyText)
{
    EXPECT_EQ(socketErrorMessage(10067), "Socket Error # 10067\r\n");
}

TEST(SocketErrors, EveryResolverResultHasANumberWithAText)
{
    for (const ResolverCase& c : kResolverCases) {
        SCOPED_TRACE(c.label);
        const int number = socketErrorNumberFromResolver(c.gai, c.err);
        EXPECT_EQ(number, c.number);
        EXPECT_FALSE(socketErrorText(number).empty()) << socketErrorMessage(number);
    }
    EXPECT_EQ(socketErrorNumberFromResolver(0, 0), 0) << "success is no error";
}

// The resolver's own number, not 10000 + an errno: Windows Sockets' text for it.
TEST(SocketErrors, UnknownServiceIsClassTypeNotFound)
{
    EXPECT_EQ(socketErrorMessage(socketErrorNumberFromResolver(EAI_SERVICE, 0)),
              "Socket Error # 10109\r\nClass type not found.");
}

TEST(SocketErrors, ThrownErrorCarriesMessageNumberAndErrno)
{
    try {
        throwSocketErrorFromSystem(ECONNRESET);
        FAIL() << "no exception";
    } catch (const ExchangeError& error) {
        EXPECT_STREQ(error.what(), "Socket Error # 10054\r\nConnection reset by peer.");
        EXPECT_EQ(error.cause().socketError, kSocketErrorReset);
        EXPECT_EQ(error.cause().sysErrno, ECONNRESET);
    }
}

}  // namespace
}  // namespace korvanta
