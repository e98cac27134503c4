// Whole exchanges of the Windows build, under Wine, against loopback TLS peers on the
// Linux side (TestPeers.h: their ports, and the test CA trusted in the test's Wine prefix).
// The first test runs before any exchange has loaded the TLS library.

#include "ExchangeError.h"
#include "TestKeys.h"
#include "TestPeers.h"
#include "TlsLibrary.h"
#include "TokenRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace korvanta {
namespace {

using test::peerUrl;
using test::trustTestCa;

// The failure's text; empty when the exchange succeeded.
std::string postTo(const std::string& url, TokenRequest* keep = nullptr)
{
    TokenRequest own(test::kApiKey, test::kSecretKey, url);
    TokenRequest& request = keep != nullptr ? *keep : own;
    try {
        request.Post();
    } catch (const ExchangeError& error) {
        return error.what();
    }
    return {};
}

TEST(WindowsExchange, MissingDllsFailAndTheNextClickLoadsThem)
{
    ASSERT_FALSE(tlsLibraryLoaded()) << "must run before any exchange";
    setTlsLibraryNamesForTesting("no-such-libssl.dll", "no-such-libcrypto.dll");
    EXPECT_EQ(postTo(peerUrl("token")), "Could not load SSL library.");
    EXPECT_FALSE(tlsLibraryLoaded());
    setTlsLibraryNamesForTesting("libssl-3-x64.dll", "libcrypto-3-x64.dll");
    ASSERT_TRUE(trustTestCa());
    EXPECT_EQ(postTo(peerUrl("token")), "");
    EXPECT_TRUE(tlsLibraryLoaded());
}

TEST(WindowsExchange, TokenReplyArrivesWhole)
{
    ASSERT_TRUE(trustTestCa());
    TokenRequest request(test::kApiKey, test::kSecretKey, peerUrl("token"));
    ASSERT_EQ(postTo(peerUrl("token"), &request), "");
    const std::u16string text = request.DataString();
    EXPECT_NE(text.find(u"\"access_token\":\"24.7f3e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-12345678\""),
              std::u16string::npos);
}

struct Refusal {
    const char* peer;
    const char* why;
};

TEST(WindowsExchange, CertificatesWindowsDoesNotTrustAreRefused)
{
    ASSERT_TRUE(trustTestCa());
    for (const Refusal& row : {Refusal{"untrusted", "a CA no store holds"}, Refusal{"wrong-host", "another host's"},
                               Refusal{"expired", "expired in 2020"}}) {
        SCOPED_TRACE(row.why);
        const std::string message = postTo(peerUrl(row.peer));
        EXPECT_EQ(message.rfind("Error connecting with SSL.\r\n", 0), 0u) << message;
        EXPECT_NE(message.find("certificate verify failed"), std::string::npos) << message;
    }
}

TEST(WindowsExchange, SocketFailuresUseWinsocksNumbers)
{
    EXPECT_EQ(postTo(peerUrl("refused")), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(postTo("https://" + std::string(64, 'x') + ".invalid/oauth/2.0/token"),
              "Socket Error # 11001\r\nHost not found.");
}

TEST(WindowsExchange, AbortEndsAStalledExchangeAtOnce)
{
    ASSERT_TRUE(trustTestCa());
    TokenRequest request(test::kApiKey, test::kSecretKey, peerUrl("stall"));
    auto outcome = std::async(std::launch::async, [&] { return postTo(peerUrl("stall"), &request); });
    // The request is on its way or already waiting for the reply; either way the abort ends it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    request.abort();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the abort did not end it";
    EXPECT_EQ(outcome.get(), "Socket Error # 10004\r\nInterrupted system call.");
}

}  // namespace
}  // namespace korvanta
