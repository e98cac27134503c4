// From Winsock's errors to the socket error numbers and texts the user sees on Windows:
// the numbers are Winsock's own, every resolver failure says the host was not found, and
// a text the table lacks still shows the number.

#include "SocketErrors.h"

#include "ExchangeError.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace korvanta {
namespace {

struct WinsockCase {
    const char* label;
    int error;
    int number;
    const char* text;
};

const WinsockCase kWinsockCases[] = {
    {"WSAEINTR", WSAEINTR, 10004, "Interrupted system call."},
    {"WSAEWOULDBLOCK", WSAEWOULDBLOCK, 10035, "Operation would block."},
    {"WSAECONNABORTED", WSAECONNABORTED, 10053, "Software caused connection abort."},
    {"WSAECONNRESET", WSAECONNRESET, 10054, "Connection reset by peer."},
    {"WSAETIMEDOUT", WSAETIMEDOUT, 10060, "Connection timed out."},
    {"WSAECONNREFUSED", WSAECONNREFUSED, 10061, "Connection refused."},
    {"WSAEHOSTUNREACH", WSAEHOSTUNREACH, 10065, "No route to host."},
};

TEST(WinsockErrors, NumbersAreWinsocksOwnWithTheirTexts)
{
    for (const WinsockCase& row : kWinsockCases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(socketErrorNumberFromSystem(row.error), row.number);
        EXPECT_EQ(socketErrorMessage(socketErrorNumberFromSystem(row.error)),
                  "Socket Error # " + std::to_string(row.number) + "\r\n" + row.text);
    }
}

TEST(WinsockErrors, EveryResolverFailureIsHostNotFound)
{
    for (const int error : {WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY, WSANO_DATA}) {
        EXPECT_EQ(socketErrorNumberFromResolver(error, 0), 11001) << error;
        EXPECT_EQ(systemErrorOfResolver(error, 0), 0) << error;
    }
    EXPECT_EQ(socketErrorNumberFromResolver(0, 0), 0);
    EXPECT_EQ(socketErrorMessage(11001), "Socket Error # 11001\r\nHost not found.");
}

TEST(WinsockErrors, ThrownFailureCarriesNumberAndSystemError)
{
    try {
        throwSocketErrorFromSystem(WSAECONNREFUSED);
        FAIL() << "nothing thrown";
    } catch (const ExchangeError& error) {
        EXPECT_STREQ(error.what(), "Socket Error # 10061\r\nConnection refused.");
        EXPECT_EQ(error.cause().socketError, 10061);
        EXPECT_EQ(error.cause().sysErrno, WSAECONNREFUSED);
    }
}

}  // namespace
}  // namespace korvanta
