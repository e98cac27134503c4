// One fresh process doing one exchange, as a user's single click in a fresh window:
// opening OpenSSL, the trust store, the handshake, the POST and the reply. Links
// the token library only, like the program. first_exchange starts it, and runs it
// under callgrind with collection off at start: only the exchange is counted.
//
//   first_exchange_client URL     writes the reply body to stdout; exit 1 on failure

#include "ExchangeError.h"
#include "ResponseBuffer.h"
#include "TestKeys.h"
#include "TokenRequest.h"
#include "TokenRequestParts.h"

#include "CallgrindMarks.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: first_exchange_client URL\n");
        return 2;
    }
    korvanta::TokenRequest request(korvanta::test::kApiKey, korvanta::test::kSecretKey, argv[1]);
    try {
        CALLGRIND_TOGGLE_COLLECT;
        request.Post();
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT("first exchange");
    } catch (const korvanta::ExchangeError& error) {
        std::fprintf(stderr, "first_exchange_client: %s\n", error.what());
        return 1;
    }
    const std::string_view body = korvanta::TokenRequestParts::response(request).bytes();
    std::fwrite(body.data(), 1, body.size(), stdout);
    return 0;
}
