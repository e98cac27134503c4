// The trust source on Windows (TrustSource.h): Windows decides which chains it trusts,
// from its own certificate stores and with the chain policy it applies to TLS servers
// (roots it fetches on demand, roots an administrator deploys, its usage and validity
// rules). OpenSSL then checks that very chain as it does on every platform (signatures,
// dates, the host name with the exchange's rules), with the anchor Windows chose as its
// only trusted certificate, so a refusal reads the same as anywhere: "certificate
// verify failed" and OpenSSL's reason.
//
// The ROOT store is not copied into OpenSSL: that costs 0.3-0.5 s on the first click and
// would skip Windows' on-demand roots and its policy.

#include "TrustSource.h"

#include <windows.h>
#include <wincrypt.h>
#include <wininet.h>  // SECURITY_FLAG_IGNORE_CERT_CN_INVALID

#include <memory>
#include <mutex>
#include <vector>

namespace korvanta {

namespace {

using Certificates = std::vector<std::vector<unsigned char>>;

// Windows' verdict on the chain it built, as OpenSSL's verify error.
int opensslErrorFor(DWORD windowsError)
{
    switch (windowsError) {
    case static_cast<DWORD>(CERT_E_EXPIRED):
        return X509_V_ERR_CERT_HAS_EXPIRED;
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
        return X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN;
    case static_cast<DWORD>(CERT_E_CHAINING):
        return X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY;
    case static_cast<DWORD>(TRUST_E_CERT_SIGNATURE):
        return X509_V_ERR_CERT_SIGNATURE_FAILURE;
    case static_cast<DWORD>(CERT_E_WRONG_USAGE):
        return X509_V_ERR_INVALID_PURPOSE;
    case static_cast<DWORD>(CERT_E_REVOKED):
        return X509_V_ERR_CERT_REVOKED;
    case static_cast<DWORD>(TRUST_E_BASIC_CONSTRAINTS):
        return X509_V_ERR_INVALID_CA;
    default:
        return X509_V_ERR_UNSPECIFIED;
    }
}

struct ChainFree {
    void operator()(const CERT_CHAIN_CONTEXT* chain) const { ::CertFreeCertificateChain(chain); }
};
using ChainPointer = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

class WindowsTrust : public TrustSource {
public:
    explicit WindowsTrust(const TlsApi& api, X509_STORE* empty) : api_(api), empty_(empty) { }

    // Holds nothing: every verification goes through verify().
    X509_STORE* contextStore() override { return empty_; }

    int verify(X509_STORE_CTX* context) override
    {
        const Certificates sent = peerCertificates(context);
        if (sent.empty())
            return fail(context, X509_V_ERR_UNSPECIFIED);
        ChainPointer chain = windowsChain(sent);
        if (!chain)
            return fail(context, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
        if (const int error = chainTrustError(chain.get()); error != X509_V_OK)
            return fail(context, error);
        if (const DWORD verdict = sslPolicyVerdict(chain.get()); verdict != 0)
            return fail(context, opensslErrorFor(verdict));
        return verifyWithAnchor(context, chainCertificates(chain.get()));
    }

private:
    int fail(X509_STORE_CTX* context, int error) const
    {
        api_.X509_STORE_CTX_set_error(context, error);
        return 0;
    }

    std::vector<unsigned char> encoded(X509* certificate) const
    {
        const int length = api_.i2d_X509(certificate, nullptr);
        if (length <= 0)
            return {};
        std::vector<unsigned char> der(static_cast<std::size_t>(length));
        unsigned char* out = der.data();
        api_.i2d_X509(certificate, &out);
        return der;
    }

    // The leaf first, then whatever else the peer sent.
    Certificates peerCertificates(X509_STORE_CTX* context) const
    {
        Certificates certificates;
        certificates.push_back(encoded(api_.X509_STORE_CTX_get0_cert(context)));
        const auto* untrusted = reinterpret_cast<const OPENSSL_STACK*>(api_.X509_STORE_CTX_get0_untrusted(context));
        const int count = untrusted != nullptr ? api_.OPENSSL_sk_num(untrusted) : 0;
        for (int i = 0; i < count; ++i)
            certificates.push_back(encoded(static_cast<X509*>(api_.OPENSSL_sk_value(untrusted, i))));
        return certificates;
    }

    // The chain Windows builds from the leaf, with the peer's other certificates as
    // the intermediates it may use.
    static ChainPointer windowsChain(const Certificates& sent)
    {
        HCERTSTORE peer = ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
        if (peer == nullptr)
            return nullptr;
        PCCERT_CONTEXT leaf = nullptr;
        for (std::size_t i = 0; i < sent.size(); ++i)
            ::CertAddEncodedCertificateToStore(peer, X509_ASN_ENCODING, sent[i].data(),
                                               static_cast<DWORD>(sent[i].size()), CERT_STORE_ADD_ALWAYS,
                                               i == 0 ? &leaf : nullptr);
        const CERT_CHAIN_CONTEXT* chain = nullptr;
        if (leaf != nullptr) {
            char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
            LPSTR usages[] = {serverAuth};
            CERT_CHAIN_PARA parameters{};
            parameters.cbSize = sizeof parameters;
            parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
            parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
            parameters.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
            if (!::CertGetCertificateChain(nullptr, leaf, nullptr, peer, &parameters, 0, nullptr, &chain))
                chain = nullptr;
            ::CertFreeCertificateContext(leaf);
        }
        ::CertCloseStore(peer, 0);
        return ChainPointer(chain);
    }

    // What Windows found wrong with the chain it built, as OpenSSL's verify error; X509_V_OK
    // when nothing. A chain that ends anywhere but at an anchor Windows trusts is refused
    // here, whatever a policy makes of it: its last certificate would otherwise become
    // the anchor below. Revocation is not asked for, so its unknown status is no fault.
    static int chainTrustError(const CERT_CHAIN_CONTEXT* chain)
    {
        const DWORD status = chain->TrustStatus.dwErrorStatus &
                             ~static_cast<DWORD>(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
        if (status == CERT_TRUST_NO_ERROR)
            return X509_V_OK;
        if (status & CERT_TRUST_IS_NOT_TIME_VALID)
            return X509_V_ERR_CERT_HAS_EXPIRED;
        if (status & CERT_TRUST_IS_NOT_SIGNATURE_VALID)
            return X509_V_ERR_CERT_SIGNATURE_FAILURE;
        if (status & CERT_TRUST_IS_REVOKED)
            return X509_V_ERR_CERT_REVOKED;
        if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE)
            return X509_V_ERR_INVALID_PURPOSE;
        if (status & CERT_TRUST_IS_PARTIAL_CHAIN)
            return X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY;
        if (status & CERT_TRUST_IS_UNTRUSTED_ROOT)
            return X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN;
        return X509_V_ERR_UNSPECIFIED;
    }

    // 0 when Windows' policy for TLS servers accepts the chain. The host name is left to
    // OpenSSL, whose rules (no partial wildcards, no common-name fallback) the exchange
    // keeps on every platform.
    static DWORD sslPolicyVerdict(const CERT_CHAIN_CONTEXT* chain)
    {
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.fdwChecks = SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof status;
        if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
            return static_cast<DWORD>(CERT_E_CHAINING);
        return status.dwError;
    }

    // The chain as Windows built it, the leaf first and the trusted root last.
    static Certificates chainCertificates(const CERT_CHAIN_CONTEXT* chain)
    {
        Certificates certificates;
        if (chain->cChain == 0)
            return certificates;
        const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
        for (DWORD i = 0; i < simple->cElement; ++i) {
            const CERT_CONTEXT* certificate = simple->rgpElement[i]->pCertContext;
            certificates.emplace_back(certificate->pbCertEncoded,
                                      certificate->pbCertEncoded + certificate->cbCertEncoded);
        }
        return certificates;
    }

    X509* decoded(const std::vector<unsigned char>& der) const
    {
        const unsigned char* in = der.data();
        return api_.d2i_X509(nullptr, &in, static_cast<long>(der.size()));
    }

    // OpenSSL's own verification of Windows' chain: its root the only anchor, the rest
    // the certificates it may use.
    int verifyWithAnchor(X509_STORE_CTX* context, const Certificates& chain) const
    {
        if (chain.size() < 1)
            return fail(context, X509_V_ERR_UNSPECIFIED);
        OPENSSL_STACK* anchors = api_.OPENSSL_sk_new_null();
        OPENSSL_STACK* path = api_.OPENSSL_sk_new_null();
        std::vector<X509*> owned;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            X509* certificate = decoded(chain[i]);
            if (certificate == nullptr)
                continue;
            owned.push_back(certificate);
            api_.OPENSSL_sk_push(i + 1 == chain.size() ? anchors : path, certificate);
        }
        api_.X509_STORE_CTX_set0_trusted_stack(context, reinterpret_cast<STACK_OF(X509)*>(anchors));
        // Windows may end a chain at an anchor that is not self-signed (an intermediate an
        // administrator trusts): that is the chain's end here too.
        api_.X509_STORE_CTX_set_flags(context, X509_V_FLAG_PARTIAL_CHAIN);
        api_.X509_STORE_CTX_set0_untrusted(context, reinterpret_cast<STACK_OF(X509)*>(path));
        const int verdict = api_.X509_verify_cert(context);
        // The verified chain holds references of its own.
        api_.X509_STORE_CTX_set0_untrusted(context, nullptr);
        api_.X509_STORE_CTX_set0_trusted_stack(context, nullptr);
        api_.OPENSSL_sk_free(anchors);
        api_.OPENSSL_sk_free(path);
        for (X509* certificate : owned)
            api_.X509_free(certificate);
        return verdict;
    }

    const TlsApi& api_;
    X509_STORE* empty_;
};

}  // namespace

TrustSource* sharedTrustSource(const TlsApi& api)
{
    static std::mutex sharedMutex;
    static TrustSource* shared = nullptr;
    std::lock_guard lock(sharedMutex);
    if (shared == nullptr) {
        if (X509_STORE* empty = api.X509_STORE_new())
            shared = new WindowsTrust(api, empty);
    }
    return shared;
}

}  // namespace korvanta
