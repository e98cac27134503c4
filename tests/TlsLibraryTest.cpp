// The TLS library is opened at run time on the first exchange. Each test runs in
// its own process (gtest_discover_tests), so "not loaded yet" is real here.

#include "TlsLibrary.h"
#include "ExchangeError.h"
#include "LoopbackTlsPeer.h"
#include "ResponseBuffer.h"
#include "TestKeys.h"
#include "TokenRequest.h"
#include "TokenRequestParts.h"
#include "TrustStore.h"

#include <gtest/gtest.h>

#include <string>

namespace korvanta {
namespace {

using test::LoopbackTlsPeer;

using test::kApiKey;
using test::kSecretKey;

// A name the resolver rejects by itself (a 64-character label is too long for DNS),
// so a lookup would fail with 11001 and never leave the machine.
std::string unresolvableUrl()
{
    return "https://" + std::string(64, 'x') + ".invalid/oauth/2.0/token";
}

std::string postAndGetMessage(const std::string& url)
{
    TokenRequest request(kApiKey, kSecretKey, url);
    try {
        request.Post();
    } catch (const ExchangeError& error) {
        return error.what();
    }
    return "(no failure)";
}

#define REQUIRE_FRESH_PROCESS()                                                                                        \
    if (tlsLibraryLoaded())                                                                                            \
    GTEST_SKIP() << "needs a process of its own (ctest runs each test alone)"

TEST(TlsLibrary, IsOpenedOnTheFirstExchangeNotBefore)
{
    REQUIRE_FRESH_PROCESS();
    LoopbackTlsPeer peer;
    EXPECT_FALSE(tlsLibraryLoaded());
    TokenRequest request(kApiKey, kSecretKey, peer.url());
    request.Post();
    EXPECT_TRUE(tlsLibraryLoaded());
    EXPECT_EQ(TokenRequestParts::response(request).bytes(), "{}");
}

TEST(TlsLibrary, MissingLibraryFailsBeforeAnyNameLookupAndTheNextExchangeLoadsIt)
{
    REQUIRE_FRESH_PROCESS();
    struct Case {
        const char* label;
        const char* ssl;
        const char* crypto;
    };
    const Case cases[] = {
        {"no libssl file", "libkorvanta-missing-ssl.so.3", "libcrypto.so.3"},
        {"no libcrypto file", "libssl.so.3", "libkorvanta-missing-crypto.so.3"},
        // Opens fine but has none of the functions: every symbol is checked.
        {"libssl without the functions", "libc.so.6", "libcrypto.so.3"},
        {"libcrypto without the functions", "libssl.so.3", "libc.so.6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        setTlsLibraryNamesForTesting(c.ssl, c.crypto);
        // With the library loaded first, this host would fail the lookup with 11001.
        EXPECT_EQ(postAndGetMessage(unresolvableUrl()), "Could not load SSL library.");
        EXPECT_FALSE(tlsLibraryLoaded()) << "a failed load must leave nothing behind";
    }

    setTlsLibraryNamesForTesting("libssl.so.3", "libcrypto.so.3");
    // The same host now gets as far as the lookup: the order is library, then name.
    EXPECT_EQ(postAndGetMessage(unresolvableUrl()), "Socket Error # 11001\r\nHost not found.");
    EXPECT_TRUE(tlsLibraryLoaded());

    LoopbackTlsPeer peer;
    TokenRequest request(kApiKey, kSecretKey, peer.url());
    EXPECT_NO_THROW(request.Post());
    EXPECT_EQ(TokenRequestParts::response(request).bytes(), "{}");
}

TEST(TlsLibrary, TheTrustStoreIsBuiltOncePerProcess)
{
    const TlsApi& api = tlsLibrary();
    TrustStore* first = sharedTrustStore(api);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sharedTrustStore(api), first);
    EXPECT_EQ(sharedTrustStore(api)->firstStore(), first->firstStore());
}

TEST(TlsLibrary, ErrorTextTakesTheEarliestErrorAndEmptiesTheQueue)
{
    const TlsApi& api = tlsLibrary();
    api.ERR_clear_error();
    unsigned long code = 1;
    EXPECT_EQ(tlsErrorText(api, &code), "");
    EXPECT_EQ(code, 0u);

    // A context from no method queues an error in libssl.
    EXPECT_EQ(api.SSL_CTX_new(nullptr), nullptr);
    const std::string text = tlsErrorText(api, &code);
    EXPECT_NE(code, 0u);
    EXPECT_EQ(text.rfind("error:", 0), 0u) << text;
    EXPECT_EQ(api.ERR_peek_error(), 0u);
}

}  // namespace
}  // namespace korvanta
