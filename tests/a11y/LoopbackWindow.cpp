// The program as start-up builds it, with one difference: its token endpoint is a
// loopback TLS peer inside the process, so a screen reader can follow a whole token
// request without the network. The peer answers with a token reply, the first one held
// back until a line arrives on standard input: the request stays in flight for as long
// as the test needs to hear it announced.
//
// The client trusts the peer through the environment (SSL_CERT_FILE naming the test CA).

#include "LoopbackTlsPeer.h"
#include "StartUp.h"
#include "TokenReply.h"

#include <QApplication>
#include <QSocketNotifier>

#include <string>
#include <unistd.h>

namespace {

korvanta::test::PeerBehaviour tokenReply()
{
    auto behaviour = korvanta::test::PeerBehaviour::reply(korvanta::test::ok(
        korvanta::test::tokenJson("24.7f3e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-12345678")));
    behaviour.holdReplyUntilReleased = true;
    return behaviour;
}

}  // namespace

int main(int argc, char* argv[])
{
    const auto app = korvanta::startUp(argc, argv);

    korvanta::test::LoopbackTlsPeer peer(tokenReply());
    // A line (or the end) of standard input lets the held reply go.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, app.get(), [&peer, &input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            input.setEnabled(false);
        peer.release();
    });

    return korvanta::runWindow(korvanta::requestsTo(peer.url()));
}
