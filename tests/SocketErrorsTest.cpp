// The one table from errno and resolver results to the socket error numbers and
// texts the user sees.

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

struct ErrnoCase {
    const char* label;
    int err;
    int number;
    const char* text;
};

// Every row of the table, by the errno's name: catches a mapping by the Linux
// value (ECONNREFUSED is 111 here, 61 on BSD) and any text typo.
const ErrnoCase kErrnoCases[] = {
    {"EINTR", EINTR, 10004, "Interrupted system call."},
    {"EBADF", EBADF, 10009, "Bad file number."},
    {"EACCES", EACCES, 10013, "Access denied."},
    {"EFAULT", EFAULT, 10014, "Buffer fault."},
    {"EINVAL", EINVAL, 10022, "Invalid argument."},
    {"EMFILE", EMFILE, 10024, "Too many open files."},
    {"EWOULDBLOCK", EWOULDBLOCK, 10035, "Operation would block."},
    {"EAGAIN", EAGAIN, 10035, "Operation would block."},
    {"EINPROGRESS", EINPROGRESS, 10036, "Operation now in progress."},
    {"EALREADY", EALREADY, 10037, "Operation already in progress."},
    {"ENOTSOCK", ENOTSOCK, 10038, "Socket operation on non-socket."},
    {"EDESTADDRREQ", EDESTADDRREQ, 10039, "Destination address required."},
    {"EMSGSIZE", EMSGSIZE, 10040, "Message too long."},
    {"EPROTOTYPE", EPROTOTYPE, 10041, "Protocol wrong type for socket."},
    {"ENOPROTOOPT", ENOPROTOOPT, 10042, "Bad protocol option."},
    {"EPROTONOSUPPORT", EPROTONOSUPPORT, 10043, "Protocol not supported."},
    {"ESOCKTNOSUPPORT", ESOCKTNOSUPPORT, 10044, "Socket type not supported."},
    {"EOPNOTSUPP", EOPNOTSUPP, 10045, "Operation not supported on socket."},
    {"EPFNOSUPPORT", EPFNOSUPPORT, 10046, "Protocol family not supported."},
    {"EAFNOSUPPORT", EAFNOSUPPORT, 10047, "Address family not supported by protocol family."},
    {"EADDRINUSE", EADDRINUSE, 10048, "Address already in use."},
    {"EADDRNOTAVAIL", EADDRNOTAVAIL, 10049, "Cannot assign requested address."},
    {"ENETDOWN", ENETDOWN, 10050, "Network is down."},
    {"ENETUNREACH", ENETUNREACH, 10051, "Network is unreachable."},
    {"ENETRESET", ENETRESET, 10052, "Net dropped connection or reset."},
    {"ECONNABORTED", ECONNABORTED, 10053, "Software caused connection abort."},
    {"ECONNRESET", ECONNRESET, 10054, "Connection reset by peer."},
    {"ENOBUFS", ENOBUFS, 10055, "No buffer space available."},
    {"EISCONN", EISCONN, 10056, "Socket is already connected."},
    {"ENOTCONN", ENOTCONN, 10057, "Socket is not connected."},
    {"ESHUTDOWN", ESHUTDOWN, 10058, "Cannot send or receive after socket is closed."},
    {"ETOOMANYREFS", ETOOMANYREFS, 10059, "Too many references, cannot splice."},
    {"ETIMEDOUT", ETIMEDOUT, 10060, "Connection timed out."},
    {"ECONNREFUSED", ECONNREFUSED, 10061, "Connection refused."},
    {"ELOOP", ELOOP, 10062, "Too many levels of symbolic links."},
    {"ENAMETOOLONG", ENAMETOOLONG, 10063, "File name too long."},
    {"EHOSTDOWN", EHOSTDOWN, 10064, "Host is down."},
    {"EHOSTUNREACH", EHOSTUNREACH, 10065, "No route to host."},
    {"ENOTEMPTY", ENOTEMPTY, 10066, "Directory not empty"},
};

TEST(SocketErrors, EveryErrnoOfTheTableMapsByNameToItsNumberAndText)
{
    for (const ErrnoCase& c : kErrnoCases) {
        SCOPED_TRACE(c.label);
        const int number = socketErrorNumberFromErrno(c.err);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(socketErrorText(number), c.text);
        EXPECT_EQ(socketErrorMessage(number), "Socket Error # " + std::to_string(c.number) + "\r\n" + c.text);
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
        const int number = socketErrorNumberFromErrno(err);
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
    std::set<int> reached = {kSocketErrorHostNotFound};
    for (int err = 1; err <= kLastErrno; ++err)
        reached.insert(socketErrorNumberFromErrno(err));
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
    EXPECT_EQ(socketErrorNumberFromErrno(EAGAIN), socketErrorNumberFromErrno(EWOULDBLOCK));
    EXPECT_EQ(socketErrorMessage(socketErrorNumberFromErrno(EAGAIN)), "Socket Error # 10035\r\nOperation would block.");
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
        EXPECT_EQ(socketErrorNumberFromErrno(err), err);
        EXPECT_EQ(socketErrorText(err), "");
        EXPECT_EQ(socketErrorMessage(err), "Socket Error # " + std::to_string(err) + "\r\n" + std::strerror(err));
    }
}

TEST(SocketErrors, ANumberOutsideTheTableHasAnEmptyText)
{
    EXPECT_EQ(socketErrorMessage(10067), "Socket Error # 10067\r\n");
}

TEST(SocketErrors, ResolverResults)
{
    struct Case {
        const char* label;
        int gai;
        int err;
        int number;
    };
    const Case cases[] = {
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
        {"EAI_FAMILY", EAI_FAMILY, 0, 10047},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(socketErrorNumberFromResolver(c.gai, c.err), c.number);
    }
}

TEST(SocketErrors, ThrownErrorCarriesMessageNumberAndErrno)
{
    try {
        throwSocketErrorFromErrno(ECONNRESET);
        FAIL() << "no exception";
    } catch (const ExchangeError& error) {
        EXPECT_STREQ(error.what(), "Socket Error # 10054\r\nConnection reset by peer.");
        EXPECT_EQ(error.cause().socketError, kSocketErrorReset);
        EXPECT_EQ(error.cause().sysErrno, ECONNRESET);
    }
}

}  // namespace
}  // namespace korvanta
