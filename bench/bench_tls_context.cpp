// What one TLS context costs with the trust store of this environment, made the
// way the product makes it (TLS 1.2 client method, the shared X509_STORE from the
// default verify paths): the first in a process, which opens OpenSSL and builds
// the store, and later ones, which only take another reference to it. For
// comparison, the same context loading the default verify paths by itself, as a
// context without the shared store would.
//
//   bench_tls_context [count]    wall times (median of `count` later contexts)
// Under callgrind (bench/callgrind.sh) each phase is dumped under its own name.
//
// Which store is measured depends on the environment: SSL_CERT_FILE and
// SSL_CERT_DIR when set, else OpenSSL's built-in defaults; all are printed.

#include "TlsLibrary.h"
#include "TrustStore.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "CallgrindMarks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const char* describe(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? value : "(unset)";
}

// One context as the product makes it, then freed.
void productContext(const korvanta::TlsApi& api)
{
    SSL_CTX* context = api.SSL_CTX_new(api.TLS_client_method());
    api.SSL_CTX_ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    api.SSL_CTX_ctrl(context, SSL_CTRL_SET_MAX_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    api.SSL_CTX_ctrl(context, SSL_CTRL_MODE, SSL_MODE_AUTO_RETRY, nullptr);
    korvanta::TrustStore* trust = korvanta::sharedTrustStore(api);
    if (!trust) {
        std::fprintf(stderr, "the trust store could not be built\n");
        std::exit(1);
    }
    api.SSL_CTX_set1_cert_store(context, trust->firstStore());
    api.SSL_CTX_set_cert_verify_callback(context, korvanta::TrustSource::verifyCallback,
                                         static_cast<korvanta::TrustSource*>(trust));
    api.SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    api.SSL_CTX_free(context);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    auto start = Clock::now();
    const korvanta::TlsApi& api = korvanta::tlsLibrary();
    const double loadMs = millisecondsSince(start);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("load-library");

    CALLGRIND_TOGGLE_COLLECT;
    start = Clock::now();
    productContext(api);
    const double firstMs = millisecondsSince(start);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("first-context");

    std::vector<double> later;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < count; ++i) {
        start = Clock::now();
        productContext(api);
        later.push_back(millisecondsSince(start));
    }
    CALLGRIND_TOGGLE_COLLECT;
    char phase[64];
    std::snprintf(phase, sizeof phase, "later-contexts-x%d", count);
    CALLGRIND_DUMP_STATS_AT(phase);

    // The same context loading the verify paths itself, every time.
    using LoadPaths = int (*)(SSL_CTX*);
    void* ssl = dlopen("libssl.so.3", RTLD_NOW | RTLD_NOLOAD);
    const auto loadPaths = ssl ? reinterpret_cast<LoadPaths>(dlsym(ssl, "SSL_CTX_set_default_verify_paths")) : nullptr;
    std::vector<double> unshared;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; loadPaths && i < std::min(count, 10); ++i) {
        start = Clock::now();
        SSL_CTX* context = api.SSL_CTX_new(api.TLS_client_method());
        loadPaths(context);
        api.SSL_CTX_free(context);
        unshared.push_back(millisecondsSince(start));
    }
    CALLGRIND_TOGGLE_COLLECT;
    std::snprintf(phase, sizeof phase, "unshared-contexts-x%zu", unshared.size());
    CALLGRIND_DUMP_STATS_AT(phase);

    // Looked up at run time like everything else: linking libcrypto would load it
    // at start and hide the cost of opening it above.
    void* crypto = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
    using Text = const char* (*)();
    using Objects = STACK_OF(X509_OBJECT) * (*)(const X509_STORE*);
    using Count = int (*)(const OPENSSL_STACK*);
    const auto defaultFile = reinterpret_cast<Text>(dlsym(crypto, "X509_get_default_cert_file"));
    const auto defaultDir = reinterpret_cast<Text>(dlsym(crypto, "X509_get_default_cert_dir"));
    const auto objects = reinterpret_cast<Objects>(dlsym(crypto, "X509_STORE_get0_objects"));
    const auto stackCount = reinterpret_cast<Count>(dlsym(crypto, "OPENSSL_sk_num"));
    std::printf("trust store: SSL_CERT_FILE=%s SSL_CERT_DIR=%s (OpenSSL defaults: file %s, dir %s)\n",
                describe("SSL_CERT_FILE"), describe("SSL_CERT_DIR"), defaultFile(), defaultDir());
    X509_STORE* store = korvanta::sharedTrustStore(api)->firstStore();
    std::printf("certificates loaded into the shared store: %d\n",
                stackCount(reinterpret_cast<const OPENSSL_STACK*>(objects(store))));
    std::printf("open OpenSSL (first exchange only):      %8.3f ms\n", loadMs);
    std::printf("first context (builds the shared store): %8.3f ms\n", firstMs);
    std::printf("later contexts, median of %3d:           %8.3f ms\n", count, median(later));
    if (!unshared.empty())
        std::printf("context loading the paths itself, median of %2zu: %8.3f ms\n", unshared.size(), median(unshared));
    return 0;
}
