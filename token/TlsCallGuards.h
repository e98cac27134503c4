#pragma once
// The two guards every call into the TLS library runs under: SIGPIPE held back, and a
// clean error queue and errno before the call with the errno it left kept after it.

#include "TlsLibrary.h"

#include <signal.h>

#include <cerrno>

namespace korvanta {

// OpenSSL writes to the socket with write(): a peer that has gone would raise SIGPIPE
// and end the whole program. While one of these lives, SIGPIPE is held back in this
// thread, and a SIGPIPE raised meanwhile is taken off again when it goes, so the
// failure shows up as EPIPE only and the process's own signal settings stay untouched.
class SigPipeBlock {
public:
    SigPipeBlock();
    ~SigPipeBlock();
    SigPipeBlock(const SigPipeBlock&) = delete;
    SigPipeBlock& operator=(const SigPipeBlock&) = delete;

private:
    sigset_t previous_;
    bool alreadyPending_ = false;
};

// One TLS call's result and the errno it left, which SSL_get_error's SYSCALL case needs.
struct TlsCallResult {
    int result;
    int savedErrno;
};

// Runs `call` with a clean error queue and errno, SIGPIPE held back.
template <typename Call> TlsCallResult guardedTlsCall(const TlsApi& api, Call&& call)
{
    SigPipeBlock noSigPipe;
    api.ERR_clear_error();
    errno = 0;
    const int result = call();
    return {result, errno};
}

}  // namespace korvanta
