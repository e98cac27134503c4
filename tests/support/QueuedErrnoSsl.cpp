// A stand-in for libssl.so.3 that reports a socket failure the way OpenSSL 3 releases
// after 3.0 do: the errno of a failed SSL_connect, SSL_read or SSL_write goes onto the
// error queue as a system-library error (ERR_raise(ERR_LIB_SYS, errno)), and errno
// itself is not to be relied on. Everything else is the real libssl, which this module
// links: the exchange opens it in place of libssl.so.3 through the test hook for the
// library names, so OpenSSL 3.0 machines test both ways of reporting.

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <dlfcn.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> systemErrorsReported{0};

template <typename Function> Function realSsl(const char* name)
{
    // Loaded already, as this module's own dependency.
    static void* const library = dlopen("libssl.so.3", RTLD_NOW | RTLD_NOLOAD);
    return reinterpret_cast<Function>(dlsym(library, name));
}

int reportedLikeLaterReleases(SSL* ssl, int result)
{
    const int err = errno;
    if (result > 0)
        return result;
    if (ERR_peek_error() == 0 && err != 0 && SSL_get_error(ssl, result) == SSL_ERROR_SYSCALL) {
        ERR_new();
        ERR_set_debug(__FILE__, __LINE__, "reportedLikeLaterReleases");
        ERR_set_error(ERR_LIB_SYS, err, nullptr);
        errno = 0;
    }
    if (ERR_GET_LIB(ERR_peek_error()) == ERR_LIB_SYS)
        ++systemErrorsReported;
    return result;
}

}  // namespace

extern "C" {

int SSL_connect(SSL* ssl)
{
    static const auto real = realSsl<int (*)(SSL*)>("SSL_connect");
    return reportedLikeLaterReleases(ssl, real(ssl));
}

int SSL_read(SSL* ssl, void* buffer, int size)
{
    static const auto real = realSsl<int (*)(SSL*, void*, int)>("SSL_read");
    return reportedLikeLaterReleases(ssl, real(ssl, buffer, size));
}

int SSL_write(SSL* ssl, const void* data, int size)
{
    static const auto real = realSsl<int (*)(SSL*, const void*, int)>("SSL_write");
    return reportedLikeLaterReleases(ssl, real(ssl, data, size));
}

// How many failed calls left a system-library error on the queue, for the tests to
// know that this way of reporting was really taken.
int korvantaSystemErrorsReported()
{
    return systemErrorsReported.load();
}

}  // extern "C"
