#pragma once
// What the exchange trusts: exactly what OpenSSL's default verify paths trust, the
// certificates of the CA directories (each entry of SSL_CERT_DIR, else the default
// directory) and of the CA bundle (SSL_CERT_FILE, else the default file), made once
// per process on the first exchange and read no sooner than a chain needs it.
//
// A directory with hash-named links (what `openssl rehash` and Debian's
// update-ca-certificates write) yields one CA when a chain names it; the bundle, parsed
// whole (~240 M instructions for Debian's), is the costly part. So a peer's chain is
// verified first against the directories alone, and only when that fails, whatever
// the reason and whatever the peer sent, against the directories and the bundle; the
// bundle is read then, once per process. The verdict is the second one's, so a root
// that is only in the bundle is trusted however the peer builds its chain, and the
// same chain gets the same verdict on every exchange. On a stock Debian system a chain
// to a public root ends in the directory, and the bundle is never read.
//
// When SSL_CERT_FILE is set, or no directory holds hash links, there is one store: the
// bundle is read when it is made, as OpenSSL's default paths read it.

#include "TrustSource.h"

#include <mutex>
#include <string>
#include <vector>

namespace korvanta {

class TrustStore : public TrustSource {
public:
    struct Paths {
        std::vector<std::string> directories;
        std::string bundle;
        bool bundleNamed = false;  // SSL_CERT_FILE is set: read it at once
    };

    // Where the anchors are: the environment as OpenSSL reads it, else `defaults`
    // (OpenSSL's built-in paths in the product; a test's own folders in a test).
    static Paths pathsFromEnvironment(const TlsApi& api, const Paths& defaults);

    TrustStore(const TlsApi& api, Paths paths);
    ~TrustStore();
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    // False when OpenSSL could not make the store; its error queue says why.
    bool made() const { return firstStore_ != nullptr; }

    // The store every context is given: the directories alone while that can settle a
    // chain, else the directories and the bundle.
    X509_STORE* firstStore() const { return firstStore_; }
    X509_STORE* contextStore() override { return firstStore_; }

    // The store with the bundle read into it; nullptr until a chain needed it.
    X509_STORE* storeWithBundleIfRead();

    // The peer's chain verified as the handshake needs it: the result of
    // X509_verify_cert, with the context's error and verified chain those of the
    // verification that decided.
    int verify(X509_STORE_CTX* context) override;

private:
    X509_STORE* storeWithBundle();
    X509_STORE* newStore(bool withBundle) const;
    int verifyAgainWith(X509_STORE* store, X509_STORE_CTX* context) const;

    const TlsApi& api_;
    const Paths paths_;
    X509_STORE* firstStore_ = nullptr;
    std::mutex bundleMutex_;
    X509_STORE* bundleStore_ = nullptr;  // firstStore_ when the bundle is read at once
    bool bundleTried_ = false;
};

// The process's trust store (sharedTrustSource() on POSIX), made on the first call;
// nullptr when it cannot be made (the TLS error queue then says why, and the next call
// tries again). The process keeps it for good; each context takes its own reference to
// the stores.
TrustStore* sharedTrustStore(const TlsApi& api);

}  // namespace korvanta
