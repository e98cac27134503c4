// The trust store of every exchange (TrustStore.h): where the anchors are, the two
// stores, and the verification that falls back from the first to the second.
//
// We do not call X509_STORE_set_default_paths: it parses the whole bundle up front and
// adds a second look-up on the same directory (OSSL_STORE) that lists it again on every
// missing issuer and takes hash names in either case; hash links are lower-case only.

#include "TrustStore.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <string_view>

namespace korvanta {

namespace {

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

bool anyHashedDirectory(const TrustStore::Paths& paths)
{
    return std::any_of(paths.directories.begin(), paths.directories.end(), holdsHashNamedLinks);
}

TrustStore::Paths openSslDefaults(const TlsApi& api)
{
    TrustStore::Paths defaults;
    defaults.directories = {api.X509_get_default_cert_dir()};
    defaults.bundle = api.X509_get_default_cert_file();
    return defaults;
}

}  // namespace

TrustStore::Paths TrustStore::pathsFromEnvironment(const TlsApi& api, const Paths& defaults)
{
    Paths paths = defaults;
    paths.bundleNamed = false;
    if (const char* list = ::secure_getenv(api.X509_get_default_cert_dir_env()))
        paths.directories = splitDirectoryList(list);
    if (const char* file = ::secure_getenv(api.X509_get_default_cert_file_env())) {
        paths.bundle = file;
        paths.bundleNamed = true;
    }
    return paths;
}

TrustStore::TrustStore(const TlsApi& api, Paths paths)
    : api_(api),
      paths_(std::move(paths))
{
    const bool bundleAtOnce = paths_.bundleNamed || !anyHashedDirectory(paths_);
    firstStore_ = newStore(bundleAtOnce);
    if (bundleAtOnce) {
        bundleStore_ = firstStore_;
        bundleTried_ = true;
    }
}

TrustStore::~TrustStore()
{
    if (bundleStore_ != nullptr && bundleStore_ != firstStore_)
        api_.X509_STORE_free(bundleStore_);
    if (firstStore_ != nullptr)
        api_.X509_STORE_free(firstStore_);
}

// A store of the directories (those with hash links are looked up per chain), with the
// bundle read into it when asked. A missing or unreadable bundle adds nothing and is no
// error, as with OpenSSL's default paths; its errors are dropped so that a handshake's
// report still names the handshake's own failure.
X509_STORE* TrustStore::newStore(bool withBundle) const
{
    X509_STORE* store = api_.X509_STORE_new();
    if (store == nullptr)
        return nullptr;
    if (anyHashedDirectory(paths_)) {
        X509_LOOKUP* directories = api_.X509_STORE_add_lookup(store, api_.X509_LOOKUP_hash_dir());
        if (directories == nullptr) {
            api_.X509_STORE_free(store);
            return nullptr;
        }
        for (const std::string& directory : paths_.directories)
            api_.X509_LOOKUP_ctrl(directories, X509_L_ADD_DIR, directory.c_str(), X509_FILETYPE_PEM, nullptr);
    }
    if (withBundle) {
        X509_LOOKUP* bundle = api_.X509_STORE_add_lookup(store, api_.X509_LOOKUP_file());
        if (bundle == nullptr) {
            api_.X509_STORE_free(store);
            return nullptr;
        }
        api_.ERR_set_mark();
        api_.X509_load_cert_crl_file(bundle, paths_.bundle.c_str(), X509_FILETYPE_PEM);
        api_.ERR_pop_to_mark();
    }
    return store;
}

X509_STORE* TrustStore::storeWithBundle()
{
    std::lock_guard lock(bundleMutex_);
    if (!bundleTried_) {
        bundleTried_ = true;
        bundleStore_ = newStore(true);
    }
    return bundleStore_;
}

X509_STORE* TrustStore::storeWithBundleIfRead()
{
    std::lock_guard lock(bundleMutex_);
    return bundleStore_;
}

int TrustStore::verify(X509_STORE_CTX* context)
{
    const int verdict = api_.X509_verify_cert(context);
    if (verdict > 0 || api_.X509_STORE_CTX_get0_store(context) != firstStore_)
        return verdict;
    X509_STORE* withBundle = storeWithBundle();
    if (withBundle == nullptr || withBundle == firstStore_)
        return verdict;
    return verifyAgainWith(withBundle, context);
}

// A context verifies once; the second verification runs in a context of its own with
// the handshake's parameters (purpose, host name, flags, depth), and its outcome is
// copied back for the handshake to read.
int TrustStore::verifyAgainWith(X509_STORE* store, X509_STORE_CTX* context) const
{
    X509_STORE_CTX* again = api_.X509_STORE_CTX_new();
    if (again == nullptr)
        return -1;
    int verdict = -1;
    if (api_.X509_STORE_CTX_init(again, store, api_.X509_STORE_CTX_get0_cert(context),
                                 api_.X509_STORE_CTX_get0_untrusted(context)) == 1) {
        api_.X509_STORE_CTX_set_default(again, "ssl_server");
        api_.X509_VERIFY_PARAM_set1(api_.X509_STORE_CTX_get0_param(again), api_.X509_STORE_CTX_get0_param(context));
        verdict = api_.X509_verify_cert(again);
        if (STACK_OF(X509)* chain = api_.X509_STORE_CTX_get1_chain(again))
            api_.X509_STORE_CTX_set0_verified_chain(context, chain);
        api_.X509_STORE_CTX_set_error(context, api_.X509_STORE_CTX_get_error(again));
        api_.X509_STORE_CTX_set_error_depth(context, api_.X509_STORE_CTX_get_error_depth(again));
    }
    api_.X509_STORE_CTX_free(again);
    return verdict;
}

TrustStore* sharedTrustStore(const TlsApi& api)
{
    static std::mutex sharedMutex;
    static TrustStore* shared = nullptr;
    std::lock_guard lock(sharedMutex);
    if (shared == nullptr) {
        auto* made = new TrustStore(api, TrustStore::pathsFromEnvironment(api, openSslDefaults(api)));
        if (made->made())
            shared = made;
        else
            delete made;
    }
    return shared;
}

TrustSource* sharedTrustSource(const TlsApi& api)
{
    return sharedTrustStore(api);
}

}  // namespace korvanta
