// The test's lookups for TlsConnector (TestConnectors.h).

#include "TestConnectors.h"

#include <arpa/inet.h>

namespace korvanta::test {

LookupAnswer loopbackLookup(const std::string&)
{
    LookupAnswer answer;
    answer.address.s_addr = htonl(INADDR_LOOPBACK);
    return answer;
}

}  // namespace korvanta::test
