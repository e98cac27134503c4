// A peer that resets the connection gives the socket error text of the table in the
// handshake, while reading and while sending, whichever way the TLS library reports the
// socket's errno: OpenSSL 3.0 leaves it in errno with an empty error queue, later 3.x
// releases put it on the queue as a system-library error. This file is built twice:
// as TlsSocketFailureTest with the system's libssl as it is, and as
// TlsSocketFailureQueuedTest (KORVANTA_QUEUED_ERRNO_SSL set) with a stand-in that
// reports like the later releases, so every machine tests both ways.

#include "ExchangeError.h"
#include "LoopbackPort.h"
#include "LoopbackTlsPeer.h"
#include "SocketErrors.h"
#include "TlsConnector.h"
#include "Wait.h"
#include "TlsLibrary.h"
#include "TlsSystemError.h"

#include <gtest/gtest.h>

#include <openssl/err.h>

#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using test::LoopbackPort;
using test::LoopbackTlsPeer;
using test::PeerBehaviour;

// The product's TLS connection to a loopback peer, with the failure texts under test.
std::unique_ptr<Connection> connectTo(int port, const AbortSignal& abort)
{
    ExchangeLimits limits;
    limits.sendReceive = 5s;
    TlsConnector connector(limits);
    return connector.connect("localhost", port, abort);
}

constexpr auto kWait = 20s;
constexpr char kResetText[] = "Socket Error # 10054\r\nConnection reset by peer.";

// Opens the TLS library the way this build tests: the stand-in of the queued build, or
// the system's libssl. Each test runs in a process of its own, before any load.
void useTlsLibraryUnderTest()
{
#ifdef KORVANTA_QUEUED_ERRNO_SSL
    setTlsLibraryNamesForTesting(KORVANTA_QUEUED_ERRNO_SSL, "libcrypto.so.3");
#endif
}

// In the queued build: the stand-in really put the failure on the queue.
void expectReportedOnTheQueue()
{
#ifdef KORVANTA_QUEUED_ERRNO_SSL
    void* library = dlopen(KORVANTA_QUEUED_ERRNO_SSL, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "the stand-in for libssl was not loaded";
    const auto reported = reinterpret_cast<int (*)()>(dlsym(library, "korvantaSystemErrorsReported"));
    ASSERT_NE(reported, nullptr);
    EXPECT_GT(reported(), 0) << "no failure reached the error queue as a system-library error";
    dlclose(library);
#endif
}

std::string failureOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const ExchangeError& error) {
        return error.what();
    }
    return "(no failure)";
}

// A plain TCP listener that takes the client's first bytes (its TLS ClientHello) and
// answers them with a reset (RST) instead of the server's hello.
class ResetDuringHandshakePeer {
public:
    ResetDuringHandshakePeer()
    {
        port_.listen(1);
        thread_ = std::thread([this] {
            const int fd = ::accept(port_.fd(), nullptr, nullptr);
            if (fd < 0)
                return;
            char hello[512];
            [[maybe_unused]] const ssize_t got = ::recv(fd, hello, sizeof hello, 0);
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(fd);
        });
    }
    ~ResetDuringHandshakePeer() { thread_.join(); }
    ResetDuringHandshakePeer(const ResetDuringHandshakePeer&) = delete;
    ResetDuringHandshakePeer& operator=(const ResetDuringHandshakePeer&) = delete;

    int port() const { return port_.port(); }

private:
    LoopbackPort port_;
    std::thread thread_;
};

TEST(TlsSocketFailure, ResetInTheHandshakeIsTheTablesText)
{
    useTlsLibraryUnderTest();
    ResetDuringHandshakePeer peer;
    AbortSignal abort;
    EXPECT_EQ(failureOf([&] { connectTo(peer.port(), abort); }), kResetText);
    expectReportedOnTheQueue();
}

// Sends a request to a peer that resets the connection after it, and waits until it has.
void sendRequestUntilReset(Connection& connection, LoopbackTlsPeer& peer)
{
    const std::string request = "POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n";
    connection.write(request.data(), request.size());
    ASSERT_TRUE(peer.waitForFinished(0, kWait));
}

TEST(TlsSocketFailure, ResetWhileReadingIsTheTablesText)
{
    useTlsLibraryUnderTest();
    LoopbackTlsPeer peer(PeerBehaviour::misbehave(PeerBehaviour::Kind::ResetAfterRequest));
    AbortSignal abort;
    const auto connection = connectTo(peer.port(), abort);
    sendRequestUntilReset(*connection, peer);
    char buffer[64];
    EXPECT_EQ(failureOf([&] { connection->read(buffer, sizeof buffer, kWait); }), kResetText);
    expectReportedOnTheQueue();
}

TEST(TlsSocketFailure, ResetThenBrokenPipeWhileSendingAreTheTablesTexts)
{
    useTlsLibraryUnderTest();
    LoopbackTlsPeer peer(PeerBehaviour::misbehave(PeerBehaviour::Kind::ResetAfterRequest));
    AbortSignal abort;
    const auto connection = connectTo(peer.port(), abort);
    sendRequestUntilReset(*connection, peer);
    ASSERT_TRUE(connection->waitReadable(kWait)) << "the reset arrives";
    const char data[] = "x";
    EXPECT_EQ(failureOf([&] { connection->write(data, 1); }), kResetText);
    // The same write again (OpenSSL wants it repeated as it was): now EPIPE, a peer that has gone.
    EXPECT_EQ(failureOf([&] { connection->write(data, 1); }), "Connection Closed Gracefully.");
    expectReportedOnTheQueue();
}

// Puts a system-library error on the TLS library's queue as OpenSSL 3 raises it
// (ERR_raise(ERR_LIB_SYS, err)), through the real libcrypto.
void raiseSystemError(int err)
{
    ERR_new();
    ERR_set_debug(__FILE__, __LINE__, "raiseSystemError");
    ERR_set_error(ERR_LIB_SYS, err, nullptr);
}

// The rule itself, by the errno and by the way it arrives: one errno, and so one text,
// whatever the shape; the queue is empty afterwards.
TEST(TlsSocketFailure, TheSocketsErrnoIsReadFromErrnoOrFromTheQueue)
{
    const TlsApi& api = tlsLibrary();
    struct Case {
        const char* label;
        int err;
        const char* text;  // nullptr: a number of its own (no Windows Sockets number)
    };
    const Case cases[] = {
        {"ECONNRESET", ECONNRESET, kResetText},
        {"ECONNABORTED", ECONNABORTED, "Socket Error # 10053\r\nSoftware caused connection abort."},
        {"ETIMEDOUT", ETIMEDOUT, "Socket Error # 10060\r\nConnection timed out."},
        {"ECONNREFUSED", ECONNREFUSED, "Socket Error # 10061\r\nConnection refused."},
        {"EPIPE", EPIPE, nullptr},
    };
    struct Shape {
        const char* label;
        bool queued;
        bool errnoKept;
    };
    const Shape shapes[] = {
        {"OpenSSL 3.0: empty queue, errno set", false, true},
        {"later OpenSSL 3: on the queue, errno lost", true, false},
        {"later OpenSSL 3: on the queue, errno kept", true, true},
    };
    for (const Case& c : cases) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(c.label) + ", " + shape.label);
            api.ERR_clear_error();
            if (shape.queued)
                raiseSystemError(c.err);
            const int err = takeSocketErrno(api, shape.errnoKept ? c.err : 0);
            EXPECT_EQ(err, c.err);
            EXPECT_EQ(api.ERR_peek_error(), 0u) << "the queue is cleared";
            const std::string text = socketErrorMessage(socketErrorNumberFromSystem(err));
            EXPECT_EQ(text, c.text ? c.text : socketErrorMessage(c.err));
        }
    }
}

TEST(TlsSocketFailure, TheQueuedShapeIsTheOneLaterReleasesShow)
{
    const TlsApi& api = tlsLibrary();
    api.ERR_clear_error();
    raiseSystemError(ECONNRESET);
    EXPECT_EQ(tlsErrorText(api), "error:80000068:system library::Connection reset by peer");
    raiseSystemError(EPIPE);
    EXPECT_EQ(tlsErrorText(api), "error:80000020:system library::Broken pipe");
}

TEST(TlsSocketFailure, AnErrorOfTheTlsLibraryStaysOnTheQueue)
{
    const TlsApi& api = tlsLibrary();
    api.ERR_clear_error();
    ERR_new();
    ERR_set_debug(__FILE__, __LINE__, "test");
    ERR_set_error(ERR_LIB_SSL, SSL_R_CERTIFICATE_VERIFY_FAILED, nullptr);
    const unsigned long queued = api.ERR_peek_error();
    EXPECT_EQ(takeSocketErrno(api, EAGAIN), EAGAIN);
    EXPECT_EQ(api.ERR_peek_error(), queued) << "the TLS library's reason is left for its text";
    const std::string text = tlsErrorText(api);
    EXPECT_EQ(text.rfind("error:0A000086:SSL routines:", 0), 0u) << text;
}

}  // namespace
}  // namespace korvanta
