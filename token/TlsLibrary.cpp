// Maintainer's note: how the TLS library is reached.
//
// The token library never links libssl or libcrypto. OpenSSL's headers are included
// for types, constants and function signatures only; the code is opened with dlopen
// on the first exchange (so start-up pays nothing for it) and every entry point is
// looked up by name into the single table TlsApi. The X-macro lists in TlsLibrary.h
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
// The trust store is built here too, once per process: what it trusts and when it
// reads what is said at sharedVerifyStore in TlsLibrary.h. We do not call
// X509_STORE_set_default_paths: it parses the whole bundle up front and adds a second
// look-up on the same directory (OSSL_STORE) that lists it again on every missing
// issuer and takes hash names in either case; hash links are lower-case only.

#include "TlsLibrary.h"

#include "ExchangeError.h"
#include "Messages.h"

#include <openssl/err.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <mutex>
#include <string_view>
#include <vector>

namespace korvanta {

namespace {

constexpr char kDefaultSslLibrary[] = "libssl.so.3";
constexpr char kDefaultCryptoLibrary[] = "libcrypto.so.3";

std::mutex loadMutex;
std::atomic<const TlsApi*> loadedApi{nullptr};
std::string sslLibraryName = kDefaultSslLibrary;
std::string cryptoLibraryName = kDefaultCryptoLibrary;

std::mutex storeMutex;
X509_STORE* verifyStore = nullptr;
std::string testDefaultDirectory;  // empty: OpenSSL's default
std::string testDefaultBundle;

// The bundle is read into the store at most once, through the store's file look-up.
std::mutex bundleMutex;
X509_LOOKUP* bundleLookup = nullptr;
const TlsApi* storeApi = nullptr;  // the table the store was built with, for its look-up
std::string bundlePath;
bool bundleRead = false;

// Fills one entry from `handle`; false when the symbol is missing.
template <typename Function> bool resolve(void* handle, const char* name, Function& slot)
{
    void* symbol = dlsym(handle, name);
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
    void* crypto = dlopen(cryptoLibraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (crypto == nullptr)
        throwCouldNotLoad();
    void* ssl = dlopen(sslLibraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (ssl == nullptr) {
        dlclose(crypto);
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
        dlclose(ssl);
        dlclose(crypto);
        throwCouldNotLoad();
    }
    // The handles stay open for the life of the process.
    api = candidate;
    loadedApi.store(&api, std::memory_order_release);
    return api;
}

// Where the trust anchors are: the environment as OpenSSL reads it, else its defaults.
struct TrustAnchorPaths {
    std::vector<std::string> directories;
    std::string bundle;
    bool bundleNamed = false;  // SSL_CERT_FILE is set
};

// OpenSSL separates the entries of SSL_CERT_DIR with ':' on this platform and skips
// empty ones.
std::vector<std::string> splitDirectoryList(std::string_view list)
{
    std::vector<std::string> directories;
    while (!list.empty()) {
        const std::size_t end = std::min(list.find(':'), list.size());
        if (end > 0)
            directories.emplace_back(list.substr(0, end));
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return directories;
}

TrustAnchorPaths trustAnchorPaths(const TlsApi& api)
{
    TrustAnchorPaths paths;
    if (const char* list = ::secure_getenv(api.X509_get_default_cert_dir_env()))
        paths.directories = splitDirectoryList(list);
    else
        paths.directories = {testDefaultDirectory.empty() ? api.X509_get_default_cert_dir() : testDefaultDirectory};
    if (const char* file = ::secure_getenv(api.X509_get_default_cert_file_env())) {
        paths.bundle = file;
        paths.bundleNamed = true;
    } else {
        paths.bundle = testDefaultBundle.empty() ? api.X509_get_default_cert_file() : testDefaultBundle;
    }
    return paths;
}

// The names the directory look-up opens: the subject hash as 8 lower-case hex digits,
// a dot and a number ("bd979c38.0"). It never opens upper-case names.
bool isHashName(std::string_view name)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.size() < 10 || name[8] != '.')
        return false;
    const std::string_view hash = name.substr(0, 8);
    const std::string_view number = name.substr(9);
    return std::all_of(hash.begin(), hash.end(), [&](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }) &&
           std::all_of(number.begin(), number.end(), isDigit);
}

bool holdsHashNamedLinks(const std::string& directory)
{
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr)
        return false;
    bool found = false;
    while (!found) {
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr)
            break;
        found = isHashName(entry->d_name);
    }
    ::closedir(listing);
    return found;
}

// Reads the bundle into the store unless that was done before; true when this call
// read it. A missing or unreadable bundle adds nothing and is no error, as with
// OpenSSL's default paths; its errors are dropped so that a handshake's report still
// names the handshake's own failure.
bool readBundleOnce(const TlsApi& api)
{
    std::lock_guard lock(bundleMutex);
    if (bundleRead)
        return false;
    bundleRead = true;
    api.ERR_set_mark();
    api.X509_load_cert_crl_file(bundleLookup, bundlePath.c_str(), X509_FILETYPE_PEM);
    api.ERR_pop_to_mark();
    return true;
}

// Whether the certificates the peer sent hold an issuer of `subject` other than
// itself: then the chain goes on through them and the store is asked again higher up.
bool peerChainHoldsIssuerOf(const TlsApi& api, X509_STORE_CTX* context, X509* subject)
{
    const auto* chain = reinterpret_cast<const OPENSSL_STACK*>(api.X509_STORE_CTX_get0_untrusted(context));
    const int count = chain != nullptr ? api.OPENSSL_sk_num(chain) : 0;
    for (int i = 0; i < count; ++i) {
        auto* candidate = static_cast<X509*>(api.OPENSSL_sk_value(chain, i));
        if (api.X509_cmp(candidate, subject) != 0 && api.X509_check_issued(candidate, subject) == X509_V_OK)
            return true;
    }
    return false;
}

// The store's issuer look-up while the bundle may be unread: what the store holds and
// the directories first. An issuer found neither there nor in the peer's chain is
// the one case the directories cannot settle, so the bundle is read then (once per
// process) and the look-up repeated: an anchor that is only in the bundle is still
// trusted, before anything is sent. An unknown CA pays the bundle's cost once.
int findIssuerReadingBundleOnMiss(X509** issuer, X509_STORE_CTX* context, X509* subject)
{
    const TlsApi& api = *storeApi;
    const int found = api.X509_STORE_CTX_get1_issuer(issuer, context, subject);
    if (found != 0 || peerChainHoldsIssuerOf(api, context, subject) || !readBundleOnce(api))
        return found;
    return api.X509_STORE_CTX_get1_issuer(issuer, context, subject);
}

X509_STORE* buildVerifyStore(const TlsApi& api)
{
    const TrustAnchorPaths paths = trustAnchorPaths(api);
    X509_STORE* store = api.X509_STORE_new();
    if (store == nullptr)
        return nullptr;
    X509_LOOKUP* bundle = api.X509_STORE_add_lookup(store, api.X509_LOOKUP_file());
    if (bundle == nullptr) {
        api.X509_STORE_free(store);
        return nullptr;
    }
    bundleLookup = bundle;
    bundlePath = paths.bundle;
    storeApi = &api;

    const bool hashed = std::any_of(paths.directories.begin(), paths.directories.end(), holdsHashNamedLinks);
    if (hashed) {
        X509_LOOKUP* directories = api.X509_STORE_add_lookup(store, api.X509_LOOKUP_hash_dir());
        if (directories == nullptr) {
            api.X509_STORE_free(store);
            return nullptr;
        }
        for (const std::string& directory : paths.directories)
            api.X509_LOOKUP_ctrl(directories, X509_L_ADD_DIR, directory.c_str(), X509_FILETYPE_PEM, nullptr);
        api.X509_STORE_set_get_issuer(store, findIssuerReadingBundleOnMiss);
    }
    // A named bundle is trusted beside the directories and read at once, as OpenSSL's
    // default paths read it; without hash links the bundle is the whole store.
    if (paths.bundleNamed || !hashed)
        readBundleOnce(api);
    return store;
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

X509_STORE* sharedVerifyStore(const TlsApi& api)
{
    std::lock_guard lock(storeMutex);
    if (verifyStore == nullptr)
        verifyStore = buildVerifyStore(api);
    return verifyStore;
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

void setDefaultTrustPathsForTesting(std::string directory, std::string bundle)
{
    std::lock_guard lock(storeMutex);
    testDefaultDirectory = std::move(directory);
    testDefaultBundle = std::move(bundle);
}

}  // namespace korvanta
