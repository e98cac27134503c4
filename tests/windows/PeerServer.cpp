// The Linux side of the Windows exchange tests: loopback TLS peers for a program running
// under Wine. Each argument names one peer to start; the server prints "name=port" for
// each, then an empty line once all listen, and serves until its standard input closes.
//
//   token       the test CA's localhost certificate, answering with a token reply
//   no-token    the same certificate, answering 200 with an error object that holds no token; its lines
//               break at a lone LF and at a lone CR
//   untrusted   a certificate from a CA nobody trusts
//   wrong-host  the test CA's certificate for another host name
//   expired     the test CA's certificate, expired in 2020
//   stall       the test CA's localhost certificate, reading the request and never answering
//   refused     a port bound but not listening: every connect is refused

#include "LoopbackPort.h"
#include "LoopbackTlsPeer.h"
#include "TokenReply.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using korvanta::test::LoopbackTlsPeer;
using korvanta::test::PeerBehaviour;
using korvanta::test::PeerCertificate;

// A token reply with the token the Windows tests look for.
std::string tokenReply()
{
    return korvanta::test::ok(
        korvanta::test::tokenJson("24.7f3e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-12345678"));
}

// A success status whose body names no token: the window shows it and says no token came. Its line ends
// are a lone LF and a lone CR, which the window shows as CRLF.
const std::string kNoTokenJson =
    "{\"error\":\"invalid_client\",\n\"error_description\":\"unknown client id\",\r\"error_code\":14}";

std::string noTokenReply()
{
    return korvanta::test::ok(kNoTokenJson);
}

std::unique_ptr<LoopbackTlsPeer> peerFor(const std::string& name)
{
    if (name == "token")
        return std::make_unique<LoopbackTlsPeer>(PeerBehaviour::reply(tokenReply()));
    if (name == "no-token")
        return std::make_unique<LoopbackTlsPeer>(PeerBehaviour::reply(noTokenReply()));
    if (name == "untrusted")
        return std::make_unique<LoopbackTlsPeer>(PeerBehaviour::withCertificate(PeerCertificate::UntrustedCa, tokenReply()));
    if (name == "wrong-host")
        return std::make_unique<LoopbackTlsPeer>(PeerBehaviour::withCertificate(PeerCertificate::WrongHost, tokenReply()));
    if (name == "expired")
        return std::make_unique<LoopbackTlsPeer>(PeerBehaviour::withCertificate(PeerCertificate::Expired, tokenReply()));
    if (name == "stall") {
        PeerBehaviour behaviour = PeerBehaviour::reply(tokenReply());
        behaviour.holdReplyUntilReleased = true;
        return std::make_unique<LoopbackTlsPeer>(behaviour);
    }
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[])
{
    std::vector<std::unique_ptr<LoopbackTlsPeer>> peers;
    std::vector<std::unique_ptr<korvanta::test::LoopbackPort>> refused;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "refused") {
            refused.push_back(std::make_unique<korvanta::test::LoopbackPort>());
            std::printf("%s=%d\n", name.c_str(), refused.back()->port());
            continue;
        }
        peers.push_back(peerFor(name));
        if (!peers.back()) {
            std::fprintf(stderr, "unknown peer: %s\n", name.c_str());
            return 2;
        }
        std::printf("%s=%d\n", name.c_str(), peers.back()->port());
    }
    std::printf("\n");
    std::fflush(stdout);
    // Serves until the test's driver closes our standard input.
    char ignored[64];
    while (::read(0, ignored, sizeof ignored) > 0) { }
    return 0;
}
