#pragma once
// What every TLS context trusts, and how it verifies the peer's chain: one source per
// process, the platform's own. On POSIX systems the CA directories and bundle that
// OpenSSL's default paths name (platform/posix/TrustStore.h); on Windows the system's
// certificate stores and its chain policy for TLS servers.

#include "TlsLibrary.h"

namespace korvanta {

class TrustSource {
public:
    virtual ~TrustSource() = default;

    // The store a context is given (SSL_CTX_set1_cert_store takes its own reference).
    virtual X509_STORE* contextStore() = 0;

    // Verifies the peer's chain for the handshake, as X509_verify_cert would: 1 when
    // trusted; otherwise the context's error says why (OpenSSL's X509_V_ERR_* codes, so
    // the failure's text is the TLS library's).
    virtual int verify(X509_STORE_CTX* context) = 0;

    // SSL_CTX_set_cert_verify_callback's form, with the source as its argument.
    static int verifyCallback(X509_STORE_CTX* context, void* source)
    {
        return static_cast<TrustSource*>(source)->verify(context);
    }
};

// The process's trust source, made on the first call; nullptr when it cannot be made
// (the TLS error queue then says why, and the next call tries again). The process keeps
// it for good.
TrustSource* sharedTrustSource(const TlsApi& api);

}  // namespace korvanta
