#pragma once
// The TLS library (OpenSSL 3), opened at run time on the first exchange and kept for
// the life of the process. Every function the exchange calls goes through TlsApi;
// nothing in the token library links libssl or libcrypto.

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>

namespace korvanta {

// The entry points the exchange needs, by their OpenSSL names. OpenSSL's
// function-like macros (SSL_CTX_set_mode, SSL_set_tlsext_host_name, the protocol
// bounds) are spelled out through SSL_CTX_ctrl / SSL_ctrl by the callers.
#define KORVANTA_TLS_SSL_FUNCTIONS(X)                                                                                  \
    X(OPENSSL_init_ssl)                                                                                                \
    X(TLS_client_method)                                                                                               \
    X(SSL_CTX_new)                                                                                                     \
    X(SSL_CTX_free)                                                                                                    \
    X(SSL_CTX_ctrl)                                                                                                    \
    X(SSL_CTX_set_options)                                                                                             \
    X(SSL_CTX_set_verify)                                                                                              \
    X(SSL_CTX_set1_cert_store)                                                                                         \
    X(SSL_CTX_set_cert_verify_callback)                                                                                \
    X(SSL_new)                                                                                                         \
    X(SSL_free)                                                                                                        \
    X(SSL_set_fd)                                                                                                      \
    X(SSL_set1_host)                                                                                                   \
    X(SSL_set_hostflags)                                                                                               \
    X(SSL_ctrl)                                                                                                        \
    X(SSL_connect)                                                                                                     \
    X(SSL_read)                                                                                                        \
    X(SSL_write)                                                                                                       \
    X(SSL_pending)                                                                                                     \
    X(SSL_get_error)                                                                                                   \
    X(SSL_shutdown)

#define KORVANTA_TLS_CRYPTO_FUNCTIONS(X)                                                                               \
    X(X509_STORE_new)                                                                                                  \
    X(X509_STORE_free)                                                                                                 \
    X(X509_STORE_add_lookup)                                                                                           \
    X(X509_LOOKUP_hash_dir)                                                                                            \
    X(X509_LOOKUP_file)                                                                                                \
    X(X509_LOOKUP_ctrl)                                                                                                \
    X(X509_load_cert_crl_file)                                                                                         \
    X(X509_verify_cert)                                                                                                \
    X(X509_STORE_CTX_new)                                                                                              \
    X(X509_STORE_CTX_free)                                                                                             \
    X(X509_STORE_CTX_init)                                                                                             \
    X(X509_STORE_CTX_set_default)                                                                                      \
    X(X509_STORE_CTX_get0_store)                                                                                       \
    X(X509_STORE_CTX_get0_cert)                                                                                        \
    X(X509_STORE_CTX_get0_untrusted)                                                                                   \
    X(X509_STORE_CTX_get0_param)                                                                                       \
    X(X509_VERIFY_PARAM_set1)                                                                                          \
    X(X509_STORE_CTX_get1_chain)                                                                                       \
    X(X509_STORE_CTX_set0_verified_chain)                                                                              \
    X(X509_STORE_CTX_get_error)                                                                                        \
    X(X509_STORE_CTX_set_error)                                                                                        \
    X(X509_STORE_CTX_get_error_depth)                                                                                  \
    X(X509_STORE_CTX_set_error_depth)                                                                                  \
    X(X509_STORE_CTX_set_flags)                                                                                        \
    X(X509_STORE_CTX_set0_trusted_stack)                                                                               \
    X(X509_STORE_CTX_set0_untrusted)                                                                                   \
    X(i2d_X509)                                                                                                        \
    X(d2i_X509)                                                                                                        \
    X(X509_free)                                                                                                       \
    X(OPENSSL_sk_new_null)                                                                                             \
    X(OPENSSL_sk_push)                                                                                                 \
    X(OPENSSL_sk_free)                                                                                                 \
    X(OPENSSL_sk_num)                                                                                                  \
    X(OPENSSL_sk_value)                                                                                                \
    X(X509_get_default_cert_dir)                                                                                       \
    X(X509_get_default_cert_dir_env)                                                                                   \
    X(X509_get_default_cert_file)                                                                                      \
    X(X509_get_default_cert_file_env)                                                                                  \
    X(ERR_get_error)                                                                                                   \
    X(ERR_peek_error)                                                                                                  \
    X(ERR_error_string_n)                                                                                              \
    X(ERR_clear_error)                                                                                                 \
    X(ERR_set_mark)                                                                                                    \
    X(ERR_pop_to_mark)

struct TlsApi {
#define KORVANTA_TLS_DECLARE(name) decltype(&::name) name = nullptr;
    KORVANTA_TLS_SSL_FUNCTIONS(KORVANTA_TLS_DECLARE)
    KORVANTA_TLS_CRYPTO_FUNCTIONS(KORVANTA_TLS_DECLARE)
#undef KORVANTA_TLS_DECLARE
};

// The loaded library, loading and initialising it on the first call. Thread-safe.
// Throws ExchangeError("Could not load SSL library.") when a library cannot be opened
// or lacks a function; nothing is kept then, so the next call tries again.
const TlsApi& tlsLibrary();

// Whether a load has succeeded in this process (nothing is loaded at start-up).
bool tlsLibraryLoaded();

// The name of the first function `api` lacks, in the lists' order; nullptr when it has
// them all. The program logs nothing, so this is how a test names what a library lacks.
const char* firstMissingFunction(const TlsApi& api);

// The text of the TLS library's earliest queued error ("error:0A000086:SSL
// routines::certificate verify failed"), emptying the queue; empty when none.
// `code` receives the error code (0 when none).
std::string tlsErrorText(const TlsApi& api, unsigned long* code = nullptr);

// Test only: the file names the next load opens (defaults: the platform's, in
// LibraryLoader.h). Has no effect once a load has succeeded. The product never calls it.
void setTlsLibraryNamesForTesting(std::string sslLibrary, std::string cryptoLibrary);

}  // namespace korvanta
