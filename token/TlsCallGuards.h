#pragma once
// The two guards every call into the TLS library runs under: SIGPIPE held back (POSIX),
// and a clean error queue and socket error before the call with the socket error it left
// kept after it.

#include "PlatformSocket.h"
#include "Sockets.h"
#include "TlsLibrary.h"

namespace korvanta {

// OpenSSL writes to the socket with write(): on POSIX a peer that has gone would raise
// SIGPIPE and end the whole program. While one of these lives, SIGPIPE is held back in
// this thread, and a SIGPIPE raised meanwhile is taken off again when it goes, so the
// failure shows up as EPIPE only and the process's own signal settings stay untouched.
// Windows raises no such signal: there it does nothing.
class SigPipeBlock {
public:
    SigPipeBlock();
    ~SigPipeBlock();
    SigPipeBlock(const SigPipeBlock&) = delete;
    SigPipeBlock& operator=(const SigPipeBlock&) = delete;

private:
    TlsCallGuardState state_;
};

// One TLS call's result and the socket error it left, which SSL_get_error's SYSCALL
// case needs.
struct TlsCallResult {
    int result;
    int savedErrno;
};

// Runs `call` with a clean error queue and socket error, SIGPIPE held back.
template <typename Call> TlsCallResult guardedTlsCall(const TlsApi& api, Call&& call)
{
    SigPipeBlock noSigPipe;
    api.ERR_clear_error();
    clearLastSocketError();
    const int result = call();
    return {result, lastSocketError()};
}

}  // namespace korvanta
