// Maintainer's note: how the TLS library is reached.
//
// The token library never links libssl or libcrypto. OpenSSL's headers are included
// for types, constants and function signatures only; the code is opened at run time
// (LibraryLoader.h) on the first exchange, so start-up pays nothing for it, and every
// entry point is looked up by name into the single table TlsApi. The X-macro lists in TlsLibrary.h
// are that table: to call a new OpenSSL function, add its name to the list of the
// library that exports it, and call it as api.Name(...). A macro in OpenSSL's headers
// (SSL_CTX_set_mode, SSL_set_tlsext_host_name, ...) must be written out through the
// function it expands to (SSL_CTX_ctrl / SSL_ctrl), since the macro would otherwise
// call the real symbol and drag the library in at link time.
//
// The table is filled once per process under a mutex and then published through an
// atomic pointer. A failed load (a missing file or a missing symbol) closes what was
// opened and keeps nothing, so the next exchange tries again.
//
// What the exchange trusts is TrustStore's (TrustStore.h).

#include "TlsLibrary.h"

#include "ExchangeError.h"
#include "LibraryLoader.h"
#include "Messages.h"

#include <openssl/err.h>

#include <atomic>
#include <mutex>

namespace korvanta {

namespace {

std::mutex loadMutex;
std::atomic<const TlsApi*> loadedApi{nullptr};
std::string sslLibraryName = kDefaultSslLibrary;
std::string cryptoLibraryName = kDefaultCryptoLibrary;

// Fills one entry from `handle`; false when the symbol is missing.
template <typename Function> bool resolve(LibraryHandle library, const char* name, Function& slot)
{
    void* symbol = librarySymbol(library, name);
    if (symbol == nullptr)
        return false;
    slot = reinterpret_cast<Function>(symbol);
    return true;
}

[[noreturn]] void throwCouldNotLoad()
{
    throw ExchangeError(kMsgCouldNotLoadSsl);
}

const TlsApi& loadLocked()
{
    // libcrypto first: libssl needs it, and its symbols come from this handle.
    LibraryHandle crypto = openLibrary(cryptoLibraryName);
    if (crypto == nullptr)
        throwCouldNotLoad();
    LibraryHandle ssl = openLibrary(sslLibraryName);
    if (ssl == nullptr) {
        closeLibrary(crypto);
        throwCouldNotLoad();
    }

    // Built aside and published only when complete, so no half-filled table is seen.
    static TlsApi api;
    TlsApi candidate;
    bool complete = true;
#define KORVANTA_TLS_RESOLVE_SSL(name) complete = resolve(ssl, #name, candidate.name) && complete;
#define KORVANTA_TLS_RESOLVE_CRYPTO(name) complete = resolve(crypto, #name, candidate.name) && complete;
    KORVANTA_TLS_SSL_FUNCTIONS(KORVANTA_TLS_RESOLVE_SSL)
    KORVANTA_TLS_CRYPTO_FUNCTIONS(KORVANTA_TLS_RESOLVE_CRYPTO)
#undef KORVANTA_TLS_RESOLVE_SSL
#undef KORVANTA_TLS_RESOLVE_CRYPTO

    if (!complete || candidate.OPENSSL_init_ssl(0, nullptr) != 1) {
        closeLibrary(ssl);
        closeLibrary(crypto);
        throwCouldNotLoad();
    }
    // The handles stay open for the life of the process.
    api = candidate;
    loadedApi.store(&api, std::memory_order_release);
    return api;
}

}  // namespace

const TlsApi& tlsLibrary()
{
    if (const TlsApi* api = loadedApi.load(std::memory_order_acquire))
        return *api;
    std::lock_guard lock(loadMutex);
    if (const TlsApi* api = loadedApi.load(std::memory_order_acquire))
        return *api;
    return loadLocked();
}

bool tlsLibraryLoaded()
{
    return loadedApi.load(std::memory_order_acquire) != nullptr;
}

const char* firstMissingFunction(const TlsApi& api)
{
#define KORVANTA_TLS_FIRST_MISSING(name)                                                                               \
    if (api.name == nullptr)                                                                                           \
        return #name;
    KORVANTA_TLS_SSL_FUNCTIONS(KORVANTA_TLS_FIRST_MISSING)
    KORVANTA_TLS_CRYPTO_FUNCTIONS(KORVANTA_TLS_FIRST_MISSING)
#undef KORVANTA_TLS_FIRST_MISSING
    return nullptr;
}

std::string tlsErrorText(const TlsApi& api, unsigned long* code)
{
    const unsigned long first = api.ERR_get_error();
    if (code != nullptr)
        *code = first;
    if (first == 0)
        return {};
    // The earliest error names the cause; later ones only trace how it travelled.
    while (api.ERR_get_error() != 0) { }
    char text[256];
    api.ERR_error_string_n(first, text, sizeof text);
    return text;
}

void setTlsLibraryNamesForTesting(std::string sslLibrary, std::string cryptoLibrary)
{
    std::lock_guard lock(loadMutex);
    sslLibraryName = std::move(sslLibrary);
    cryptoLibraryName = std::move(cryptoLibrary);
}

}  // namespace korvanta
