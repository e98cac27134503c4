// The one rule for reading a socket's errno after a failed TLS call, whichever OpenSSL 3
// release reported it (see the header); the exchange's handshake, reads and writes use it.

#include "TlsSystemError.h"

#include "TlsLibrary.h"

#include <openssl/err.h>

namespace korvanta {

int takeSocketErrno(const TlsApi& api, int savedErrno)
{
    const unsigned long queued = api.ERR_peek_error();
    if (queued == 0 || ERR_GET_LIB(queued) != ERR_LIB_SYS)
        return savedErrno;
    api.ERR_clear_error();
    return ERR_GET_REASON(queued);
}

}  // namespace korvanta
