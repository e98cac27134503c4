#pragma once
// How a TLS call that failed in the socket reports the socket's errno. OpenSSL 3.0 leaves
// its error queue empty and the errno in errno; later 3.x releases put it on the queue as
// a system-library error whose reason is the errno. Both must give the same failure text,
// so the exchange reads the errno through this one rule.

namespace korvanta {

struct TlsApi;

// The socket's errno behind a failed TLS call. When the earliest error on the TLS
// library's queue is a system-library error, its errno is returned and the queue is
// cleared; otherwise `savedErrno` (errno right after the call) is returned and the
// queue is left as it is, for the TLS library's own reason.
int takeSocketErrno(const TlsApi& api, int savedErrno);

}  // namespace korvanta
