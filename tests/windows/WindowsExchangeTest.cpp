// Whole exchanges of the Windows build, under Wine, against loopback TLS peers on the
// Linux side (tests/windows/PeerServer.cpp, started by run-exchange.sh, which names their
// ports in KORVANTA_PEERS). Windows decides trust: the test CA is added to the current
// user's ROOT store of the test's own Wine prefix, as an administrator would deploy a CA.
// The first test runs before any exchange has loaded the TLS library.

#include "ExchangeError.h"
#include "TestKeys.h"
#include "TlsLibrary.h"
#include "TokenRequest.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace korvanta {
namespace {

// "token=40001,untrusted=40002,...": the peers run-exchange.sh started.
std::map<std::string, int> peerPorts()
{
    std::map<std::string, int> ports;
    const char* list = std::getenv("KORVANTA_PEERS");
    std::stringstream entries(list != nullptr ? list : "");
    for (std::string entry; std::getline(entries, entry, ',');) {
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos)
            ports[entry.substr(0, equals)] = std::stoi(entry.substr(equals + 1));
    }
    return ports;
}

std::string peerUrl(const std::string& name)
{
    static const std::map<std::string, int> ports = peerPorts();
    const auto found = ports.find(name);
    return "https://localhost:" + std::to_string(found != ports.end() ? found->second : 1) + "/oauth/2.0/token";
}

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

// The test CA in the current user's ROOT store (KORVANTA_TEST_CA names its PEM file).
bool trustTestCa()
{
    const char* path = std::getenv("KORVANTA_TEST_CA");
    if (path == nullptr)
        return false;
    std::ifstream in(path, std::ios::binary);
    const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DWORD length = 0;
    if (!::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                &length, nullptr, nullptr))
        return false;
    std::string der(length, '\0');
    if (!::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                reinterpret_cast<BYTE*>(der.data()), &length, nullptr, nullptr))
        return false;
    HCERTSTORE root = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (root == nullptr)
        return false;
    const BOOL added = ::CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING,
                                                          reinterpret_cast<const BYTE*>(der.data()), length,
                                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    ::CertCloseStore(root, 0);
    return added != FALSE;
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
