// The whole exchange over real TLS 1.2 against the loopback peer: what needs a
// handshake. The bytes of the request, replies and their framings, every failure
// loopback can produce, keep-alive, abort, an address for a host, the TLS set-up's
// failures and the connection's own edge cases. (The client's rules alone run in
// memory: HttpClientTest.)

#include "ExchangeError.h"
#include "ExpectedHead.h"
#include "FormDataBody.h"
#include "HttpClient.h"
#include "LoopbackPort.h"
#include "LoopbackTlsPeer.h"
#include "PostOutcome.h"
#include "ResponseBuffer.h"
#include "TcpConnect.h"
#include "TestConnectors.h"
#include "TestKeys.h"
#include "TlsConnection.h"
#include "TlsConnector.h"
#include "TlsLibrary.h"
#include "TokenRequest.h"
#include "TokenRequestParts.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using test::LoopbackTlsPeer;
using test::PeerBehaviour;
using test::PeerCertificate;
using After = PeerBehaviour::After;
using Kind = PeerBehaviour::Kind;

using test::kApiKey;
using test::kSecretKey;
// Long enough that a wrong wait shows as a failure, short enough not to hang ctest.
constexpr auto kWait = 20s;

using Outcome = test::PostOutcome;

Outcome post(const std::string& url, ExchangeLimits limits = {}, std::u16string_view apiKey = kApiKey,
             std::u16string_view secretKey = kSecretKey)
{
    TokenRequest request(apiKey, secretKey, url, limits);
    Outcome outcome;
    try {
        request.Post();
    } catch (const ExchangeError& error) {
        outcome.failed = true;
        outcome.message = error.what();
        outcome.cause = error.cause();
    }
    outcome.body = TokenRequestParts::response(request).bytes();
    return outcome;
}

using test::expectedHead;

std::string fieldPart(const std::string& boundary, const std::string& name, const std::string& encoded)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
           "\"\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" + encoded;
}

// A port on 127.0.0.1 that is bound but not listening: connecting is refused, and
// no other test can take the port while the socket lives.
class RefusingPort {
public:
    // Turns it into a listener that never accepts: TCP connects, TLS never answers.
    void listenSilently() { port_.listen(4); }
    std::string url() const { return port_.url(); }
    int port() const { return port_.port(); }

private:
    test::LoopbackPort port_;
};

// ---------------------------------------------------------------------------
// The request on the wire

TEST(ExchangeRequest, HeadAndBodyAreExactlyWhatTheEndpointExpects)
{
    LoopbackTlsPeer peer;
    TokenRequest request(kApiKey, kSecretKey, peer.url());
    request.Post();
    ASSERT_EQ(peer.connectionCount(), 1);
    const test::PeerConnection seen = peer.connections()[0];
    const FormDataBody& body = TokenRequestParts::body(request);

    const std::string& boundary = body.boundary();
    EXPECT_EQ(boundary.size(), 23u);
    EXPECT_EQ(boundary.find_first_not_of('-'), 8u) << boundary;
    EXPECT_EQ(boundary.find_first_not_of("0123456789", 8), std::string::npos) << boundary;
    EXPECT_EQ(body.bytes().size(), 564u) << "24 + 32 character keys";
    EXPECT_EQ(seen.request, expectedHead(body) + std::string(body.bytes()));
    EXPECT_NE(seen.request.find("\r\nContent-Length: 564\r\n"), std::string::npos);
    const std::string expectedBody =
        fieldPart(body.boundary(), "grant_type", "client_credentials\r\n") +
        fieldPart(body.boundary(), "client_id", std::string(test::bytes::kApiKey) + "\r\n") +
        fieldPart(body.boundary(), "client_secret", std::string(test::bytes::kSecretKey) + "\r\n") + "--" +
        body.boundary() + "--\r\n";
    EXPECT_EQ(std::string(body.bytes()), expectedBody);

    // TLS 1.2 although the peer would speak 1.3; the host name went out by SNI.
    EXPECT_EQ(seen.protocol, "TLSv1.2");
    EXPECT_EQ(seen.serverName, "localhost");
}

TEST(ExchangeRequest, KeyEdgeCasesTravelEncodedAndContentLengthMatchesTheBody)
{
    struct Case {
        const char* label;
        std::u16string apiKey;
        std::string encodedApiKey;
    };
    const Case cases[] = {
        {"'=' becomes =3D", u"ab=cd", "ab=3Dcd\r\n"},
        {"trailing space =20, inner space kept", u"ab cd ", "ab cd=20\r\n"},
        {"leading '.' becomes =2E", u".abc", "=2Eabc\r\n"},
        {"70 letters: soft break then an empty line", std::u16string(70, u'a'), std::string(70, 'a') + "=\r\n\r\n"},
        {"71 letters: the last letter on its own line", std::u16string(71, u'a'), std::string(70, 'a') + "=\r\na\r\n"},
        {"e-acute as =E9, a CJK letter as '?'", u"k\u00e9y\u4e2d", "k=E9y?\r\n"},
        {"a line break gives two lines", u"ab\r\ncd", "ab\r\ncd\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LoopbackTlsPeer peer;
        TokenRequest request(c.apiKey, kSecretKey, peer.url());
        ASSERT_NO_THROW(request.Post());
        ASSERT_TRUE(peer.waitForRequest(0, kWait));
        const std::string seen = peer.requests().at(0);
        const FormDataBody& body = TokenRequestParts::body(request);
        EXPECT_EQ(seen, expectedHead(body) + std::string(body.bytes()));
        EXPECT_NE(seen.find(fieldPart(body.boundary(), "client_id", c.encodedApiKey)), std::string::npos);
    }
}

// ---------------------------------------------------------------------------
// Replies over real TLS (the reader's full table runs in memory)

TEST(ExchangeReply, StatusesAndFramingsOverTls)
{
    struct Case {
        const char* label;
        std::vector<std::string> writes;
        After after;
        bool fails;
        std::string expected;  // body on success, message on failure
    };
    const std::string json = R"({"access_token":"24.abc","expires_in":2592000})";
    const Case cases[] = {
        {"200 with Content-Length",
         {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
          "\r\n\r\n" + json},
         After::Close,
         false,
         json},
        {"200 chunked, cut inside sizes and data",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1", "0\r\n{\"access_token\":\r\n4\r\n\"x",
          "\"}\r\n0\r\n\r\n"},
         After::Close,
         false,
         R"({"access_token":"x"})"},
        {"200 until close_notify", {"HTTP/1.0 200 OK\r\n\r\n", "abc", "def"}, After::Close, false, "abcdef"},
        {"200 until a bare TCP close", {"HTTP/1.0 200 OK\r\n\r\nabcdef"}, After::CloseWithoutAlert, false, "abcdef"},
        {"200 shorter than Content-Length",
         {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
         After::Close,
         false,
         "abc"},
        {"100 then 200",
         {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
         After::Close,
         false,
         "ok"},
        {"empty 200", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, After::KeepOpen, false, ""},
        {"401 with Negotiate delivers the body",
         {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Negotiate\r\nContent-Length: 4\r\n\r\nbody"},
         After::Close,
         false,
         "body"},
        {"400 fails with its status line",
         {"HTTP/1.1 400 Bad Request\r\nContent-Length: 13\r\n\r\n{\"error\":\"x\"}"},
         After::Close,
         true,
         "HTTP/1.1 400 Bad Request"},
        {"302 is not followed",
         {"HTTP/1.1 302 Found\r\nLocation: https://localhost/elsewhere\r\nContent-Length: 0\r\n\r\n"},
         After::Close,
         true,
         "HTTP/1.1 302 Found"},
        {"Digest with SHA-256",
         {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256\r\n"
          "Content-Length: 0\r\n\r\n"},
         After::Close,
         true,
         "Unsupported hash algorithm. This implementation supports only MD5 encoding."},
        {"a header line over 16384 bytes",
         {"HTTP/1.1 200 OK\r\nX-Long: " + std::string(16384, 'a') + "\r\nContent-Length: 0\r\n\r\n"},
         After::Close,
         true,
         "Max line length exceeded."},
        {"closed before the status line", {}, After::Close, true, "Connection Closed Gracefully."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LoopbackTlsPeer peer(PeerBehaviour::replyInPieces(c.writes, c.after));
        test::expectOutcome(post(peer.url()), c.fails, c.expected);
        EXPECT_EQ(peer.connectionCount(), 1) << "one request, never a second";
    }
}

// ---------------------------------------------------------------------------
// Failures

TEST(ExchangeFailure, EveryRowLoopbackCanProduce)
{
    struct Case {
        const char* label;
        PeerBehaviour behaviour;
        ExchangeLimits limits;
        std::string message;  // exact, or the start when `tlsText` is set
        const char* tlsText;  // the TLS library's text must contain this
    };
    const std::string sslFailed = "Error connecting with SSL.\r\n";
    const std::string eof = sslFailed + "EOF was observed that violates the protocol";
    const std::string okReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";

    PeerBehaviour tls13 = PeerBehaviour::reply(okReply);
    tls13.tls13Only = true;
    PeerBehaviour heldReply = PeerBehaviour::reply(okReply);
    heldReply.holdReplyUntilReleased = true;
    const PeerBehaviour stalledMidReply =
        PeerBehaviour::replyInPieces({"HTTP/1.1 200 OK\r\nContent-Len"}, After::Stall);

    const Case cases[] = {
        {"closed right after accept, no TLS", PeerBehaviour::misbehave(Kind::CloseAfterAccept), {}, eof, nullptr},
        {"closed during the handshake", PeerBehaviour::misbehave(Kind::CloseDuringHandshake), {}, eof, nullptr},
        {"certificate for another host",
         PeerBehaviour::withCertificate(PeerCertificate::WrongHost, okReply),
         {},
         sslFailed,
         "certificate verify failed"},
        {"certificate from an untrusted CA",
         PeerBehaviour::withCertificate(PeerCertificate::UntrustedCa, okReply),
         {},
         sslFailed,
         "certificate verify failed"},
        {"expired certificate",
         PeerBehaviour::withCertificate(PeerCertificate::Expired, okReply),
         {},
         sslFailed,
         "certificate verify failed"},
        {"peer speaks TLS 1.3 only", tls13, {}, sslFailed, "protocol version"},
        {"closed after the request, no reply",
         PeerBehaviour::misbehave(Kind::CloseAfterRequest),
         {},
         "Connection Closed Gracefully.",
         nullptr},
        {"reset after the request",
         PeerBehaviour::misbehave(Kind::ResetAfterRequest),
         {},
         "Socket Error # 10054\r\nConnection reset by peer.",
         nullptr},
        {"no first byte within the first-byte limit", heldReply, {.firstByte = 300ms}, "Read timed out.", nullptr},
        // The handshake shares this limit: long enough for it on a busy machine.
        {"reply stalls once begun", stalledMidReply, {.sendReceive = 1s}, "Read timed out.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LoopbackTlsPeer peer(c.behaviour);
        const Outcome outcome = post(peer.url(), c.limits);
        ASSERT_TRUE(outcome.failed);
        if (c.tlsText) {
            EXPECT_EQ(outcome.message.rfind(c.message, 0), 0u) << outcome.message;
            EXPECT_NE(outcome.message.find(c.tlsText), std::string::npos) << outcome.message;
            EXPECT_GT(outcome.message.size(), c.message.size()) << "the TLS text follows the line break";
            EXPECT_NE(outcome.cause.tlsError, 0u);
        } else {
            EXPECT_EQ(outcome.message, c.message);
        }
        EXPECT_EQ(outcome.body, "");
    }
}

TEST(ExchangeFailure, RefusedPortHostNotFoundAndSilentPeer)
{
    RefusingPort refusing;
    Outcome outcome = post(refusing.url());
    EXPECT_EQ(outcome.message, "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(outcome.cause.socketError, 10061);

    // 64-character label: the resolver refuses it itself, nothing leaves the machine.
    outcome = post("https://" + std::string(64, 'x') + ".invalid/oauth/2.0/token");
    EXPECT_EQ(outcome.message, "Socket Error # 11001\r\nHost not found.");

    // TCP stands but the handshake never gets an answer: the send/receive limit,
    // reported as a socket time-out rather than a read time-out.
    refusing.listenSilently();
    outcome = post(refusing.url(), {.sendReceive = 300ms});
    EXPECT_EQ(outcome.message, "Socket Error # 10060\r\nConnection timed out.");
}

// Host names match as browsers match them: a wildcard stands for a whole label, and a
// certificate without subjectAltName names no host. aip.example.test is resolved to
// the loopback peer by the test itself.
TEST(ExchangeFailure, HostNamesMatchOnlyAsBrowsersMatchThem)
{
    const struct {
        const char* label;
        PeerCertificate certificate;
        bool accepted;
    } cases[] = {
        {"partial wildcard a*.example.test", PeerCertificate::PartialWildcard, false},
        {"CN only, no subjectAltName", PeerCertificate::CnOnly, false},
        {"whole-label wildcard *.example.test", PeerCertificate::Wildcard, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LoopbackTlsPeer peer(
            PeerBehaviour::withCertificate(c.certificate, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"));
        FormDataBody body;
        body.AddFormField("grant_type", u"client_credentials");
        TlsConnector connector({}, [](const std::string& host) {
            LookupAnswer found = test::loopbackLookup(host);
            found.result = host == "aip.example.test" ? 0 : EAI_NONAME;
            return found;
        });
        HttpClient client(connector);
        ResponseBuffer response;
        const std::string url = "https://aip.example.test:" + std::to_string(peer.port()) + "/oauth/2.0/token";
        try {
            client.Post(url, body, response);
            EXPECT_TRUE(c.accepted) << "accepted";
            EXPECT_EQ(response.bytes(), "{}");
        } catch (const ExchangeError& error) {
            EXPECT_FALSE(c.accepted) << error.what();
            EXPECT_EQ(std::string(error.what()).rfind("Error connecting with SSL.\r\n", 0), 0u) << error.what();
            EXPECT_NE(std::string(error.what()).find("certificate verify failed"), std::string::npos) << error.what();
        }
    }
}

// An endpoint given as an address: no SNI (it carries names only), and the certificate
// must name the address as an address; a name that spells it does not count.
TEST(ExchangeFailure, AnAddressForAHostIsMatchedAsAnAddress)
{
    const struct {
        const char* label;
        PeerCertificate certificate;
        bool accepted;
    } cases[] = {
        {"IP:127.0.0.1 beside DNS:localhost", PeerCertificate::Localhost, true},
        {"DNS:127.0.0.1 only", PeerCertificate::AddressAsName, false},
        {"DNS:wrong-host.test only", PeerCertificate::WrongHost, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LoopbackTlsPeer peer(
            PeerBehaviour::withCertificate(c.certificate, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"));
        const Outcome outcome = post(test::loopbackUrl(peer.port(), "127.0.0.1"));
        EXPECT_EQ(outcome.failed, !c.accepted) << outcome.message;
        if (c.accepted) {
            EXPECT_EQ(outcome.body, "{}");
            ASSERT_EQ(peer.connectionCount(), 1);
            EXPECT_EQ(peer.connections()[0].serverName, "") << "no SNI for an address";
            EXPECT_NE(peer.connections()[0].request.find("\r\nHost: 127.0.0.1\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(outcome.message.rfind("Error connecting with SSL.\r\n", 0), 0u) << outcome.message;
            EXPECT_NE(outcome.message.find("certificate verify failed"), std::string::npos) << outcome.message;
        }
    }
}

TEST(ExchangeFailure, VerificationStaysStrictWithTheSharedTrustStore)
{
    // The store is built once per process; each new context must still reject.
    const PeerCertificate sequence[] = {PeerCertificate::Localhost, PeerCertificate::UntrustedCa,
                                        PeerCertificate::Localhost, PeerCertificate::Expired,
                                        PeerCertificate::WrongHost, PeerCertificate::Localhost};
    for (const PeerCertificate certificate : sequence) {
        SCOPED_TRACE(static_cast<int>(certificate));
        LoopbackTlsPeer peer(
            PeerBehaviour::withCertificate(certificate, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
        const Outcome outcome = post(peer.url());
        EXPECT_EQ(outcome.failed, certificate != PeerCertificate::Localhost) << outcome.message;
    }
}

TEST(ExchangeFailure, AUrlThatIsNotHttpsHostPathIsRefusedBeforeConnecting)
{
    for (const char* url : {"http://localhost/oauth/2.0/token", "https:///oauth", "https://localhost:0/x",
                            "https://localhost:99999/x", "https://localhost:12a/x"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(post(url).message, "Invalid URL.");
    }
}

// ---------------------------------------------------------------------------
// The TLS set-up, through a table of the library's functions with one entry failing as
// a broken library would. Context failures come before the name is looked up and
// before anything goes on the wire; session failures after the TCP connect.

namespace fake {

// The loaded library's table, for the fakes to pass on to.
const TlsApi& real()
{
    return tlsLibrary();
}

void queueSslError()
{
    ERR_raise(ERR_LIB_SSL, ERR_R_INTERNAL_ERROR);
}

const SSL_METHOD* noMethod()
{
    return nullptr;
}

SSL_CTX* noContext(const SSL_METHOD*)
{
    queueSslError();
    return nullptr;
}

long refuseProtocolBounds(SSL_CTX* context, int command, long value, void* argument)
{
    if (command == SSL_CTRL_SET_MIN_PROTO_VERSION || command == SSL_CTRL_SET_MAX_PROTO_VERSION) {
        queueSslError();
        return 0;
    }
    return real().SSL_CTX_ctrl(context, command, value, argument);
}

SSL* noSession(SSL_CTX*)
{
    return nullptr;
}

int refuseFd(SSL*, int)
{
    queueSslError();
    return 0;
}

int refuseHost(SSL*, const char*)
{
    queueSslError();
    return 0;
}

}  // namespace fake

TEST(ExchangeTlsSetUp, EachFailingStepHasItsText)
{
    struct Case {
        const char* label;
        void (*spoil)(TlsApi& api);
        std::string message;    // exact, or the line before the TLS library's text
        bool withTlsText;       // the library's text follows on a line of its own
        bool beforeConnecting;  // nothing looked up, nothing on the wire
    };
    const std::string context = "Error creating SSL context.";
    const Case cases[] = {
        {"no TLS method", [](TlsApi& api) { api.TLS_client_method = fake::noMethod; }, "Error getting SSL method.",
         false, true},
        {"no context", [](TlsApi& api) { api.SSL_CTX_new = fake::noContext; }, context, true, true},
        {"protocol bounds refused", [](TlsApi& api) { api.SSL_CTX_ctrl = fake::refuseProtocolBounds; }, context, true,
         true},
        {"no session", [](TlsApi& api) { api.SSL_new = fake::noSession; }, "Error creating SSL session.", false, false},
        {"socket refused", [](TlsApi& api) { api.SSL_set_fd = fake::refuseFd; },
         "Error setting File Descriptor for SSL", true, false},
        {"host name refused", [](TlsApi& api) { api.SSL_set1_host = fake::refuseHost; }, context, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TlsApi api = fake::real();
        c.spoil(api);
        LoopbackTlsPeer peer;
        std::atomic<int> lookups{0};
        TlsConnector connector(
            {},
            [&](const std::string& host) {
                ++lookups;
                return test::loopbackLookup(host);
            },
            [&]() -> const TlsApi& { return api; });
        HttpClient client(connector);
        FormDataBody body;
        body.AddFormField("grant_type", u"client_credentials");
        ResponseBuffer response;
        std::string message = "(no failure)";
        try {
            client.Post(peer.url(), body, response);
        } catch (const ExchangeError& error) {
            message = error.what();
            EXPECT_EQ(error.cause().tlsError != 0, c.withTlsText);
        }
        if (c.withTlsText) {
            const std::string lead = c.message + "\r\n";
            EXPECT_EQ(message.rfind(lead, 0), 0u) << message;
            EXPECT_NE(message.find("error:", lead.size()), std::string::npos) << "the library's text: " << message;
        } else {
            EXPECT_EQ(message, c.message);
        }
        EXPECT_EQ(lookups.load(), c.beforeConnecting ? 0 : 1);
        if (c.beforeConnecting) {
            EXPECT_EQ(peer.connectionCount(), 0);
        } else {
            ASSERT_TRUE(peer.waitForFinished(0, kWait));
            EXPECT_FALSE(peer.connections()[0].handshakeDone);
        }
    }
}

// A library that lacks a function is named by the function, in the table's order.
TEST(ExchangeTlsSetUp, TheMissingFunctionIsNamed)
{
    TlsApi api = fake::real();
    EXPECT_EQ(firstMissingFunction(api), nullptr) << "the loaded table is complete";
    api.SSL_set1_host = nullptr;
    api.ERR_clear_error = nullptr;
    EXPECT_STREQ(firstMissingFunction(api), "SSL_set1_host");
    api.SSL_set1_host = fake::real().SSL_set1_host;
    EXPECT_STREQ(firstMissingFunction(api), "ERR_clear_error");
    EXPECT_STREQ(firstMissingFunction(TlsApi{}), "OPENSSL_init_ssl");
}

// ---------------------------------------------------------------------------
// A peer that floods or drips: every limit holds over real TLS.

// Each flood goes far past its limit; the reply fails with the limit's text and the
// buffer stays untouched, well before the peer would have finished.
TEST(ExchangeLimits, FloodPastEachLimitFailsWithItsText)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    std::string headerLines = ok;
    for (int i = 0; i < 100000; ++i)
        headerLines += "X-Flood: 1\r\n";
    std::string headerBytes = ok;
    for (int i = 0; i < 64; ++i)
        headerBytes += "X-Flood: " + std::string(16000, 'h') + "\r\n";
    std::string interims;
    for (int i = 0; i < 100000; ++i)
        interims += "HTTP/1.1 100 Continue\r\n\r\n";
    const struct {
        const char* label;
        std::string reply;
        std::string message;
    } cases[] = {
        {"success body of 32 MiB", ok + "Content-Length: 33554432\r\n\r\n" + std::string(32 * 1024 * 1024, 'b'),
         "Max body length exceeded."},
        {"success body until close", ok + "\r\n" + std::string(8 * 1024 * 1024, 'b'), "Max body length exceeded."},
        {"100000 header lines", headerLines + "\r\n", "Max header lines exceeded."},
        {"1 MB of long header lines", headerBytes + "\r\n", "Max header size exceeded."},
        {"100000 interim replies", interims + ok + "Content-Length: 0\r\n\r\n", "Max interim replies exceeded."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LoopbackTlsPeer peer(PeerBehaviour::reply(c.reply));
        const Outcome outcome = post(peer.url());
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.body.size(), 0u);
    }
}

// A peer that sends a little now and then keeps every single wait short; the phase's
// limit (here 1 s instead of 30) still ends it, with the phase's text, long before
// the peer would be done.
TEST(ExchangeLimits, DripInEachPhaseFailsWithinThePhasesLimit)
{
    constexpr auto kLimit = 1s;
    constexpr auto kPause = 100ms;  // far below the limit: no single wait runs out
    const std::string timedOut = "Read timed out.";
    auto drip = [](std::string start, const std::string& piece, int count) {
        std::vector<std::string> writes{std::move(start)};
        for (int i = 0; i < count; ++i)
            writes.push_back(piece);
        return writes;
    };
    PeerBehaviour handshake = PeerBehaviour::misbehave(Kind::DripHandshake);
    struct Case {
        const char* label;
        PeerBehaviour behaviour;
        std::string message;
    };
    std::vector<Case> cases = {
        {"handshake", handshake, "Socket Error # 10060\r\nConnection timed out."},
        {"head", PeerBehaviour::replyInPieces(drip("HTTP/1.1 200 OK\r\n", "X-Drip: 1\r\n", 200)), timedOut},
        {"interim replies", PeerBehaviour::replyInPieces(drip("", "HTTP/1.1 100 Continue\r\n\r\n", 200)), timedOut},
        {"success body", PeerBehaviour::replyInPieces(drip("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n", "b", 200)),
         timedOut},
        {"failure body being dropped",
         PeerBehaviour::replyInPieces(drip("HTTP/1.1 500 Internal Server Error\r\n\r\n", "b", 200)), timedOut},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.behaviour.writePause = kPause;
        LoopbackTlsPeer peer(c.behaviour);
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = post(peer.url(), {.firstByte = 5s, .sendReceive = kLimit});
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.body, "");
        EXPECT_GE(took, kLimit - 50ms);  // the phase, not a single wait, ran out
        EXPECT_LT(took, kLimit + 3s) << "the peer drips for 20 s";
    }
}

// Sending: a peer that takes the request a record every few milliseconds keeps each
// wait of a big request short; the sending as a whole still ends at the limit.
TEST(ExchangeLimits, SlowReaderEndsTheSendingAtItsLimit)
{
    constexpr auto kLimit = 1s;
    PeerBehaviour slow = PeerBehaviour::reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    slow.readPause = 2ms;  // at most 8 MB/s: past the buffers, the rest of 24 MB takes 2 s or more
    LoopbackTlsPeer peer(slow);
    // The body is encoded when the request is made, before the clock starts.
    TokenRequest request(std::u16string(24 * 1024 * 1024, u'k'), kSecretKey, peer.url(), {.sendReceive = kLimit});
    std::string message;
    const auto start = std::chrono::steady_clock::now();
    try {
        request.Post();
    } catch (const ExchangeError& error) {
        message = error.what();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(message, "Socket Error # 10060\r\nConnection timed out.");
    EXPECT_GE(took, kLimit - 50ms);
    EXPECT_LT(took, kLimit + 3s);
}

// ---------------------------------------------------------------------------
// Connections, keep-alive, abort (and no cookie ever sent)

TEST(ExchangeConnection, TwoExchangesOpenTwoConnectionsAndNeverSendACookie)
{
    LoopbackTlsPeer peer(
        PeerBehaviour::reply("HTTP/1.1 200 OK\r\nSet-Cookie: BAIDUID=abc; path=/\r\nContent-Length: 2\r\n\r\n{}"));
    // Two commands, and the same client posting twice: both open a new connection.
    EXPECT_FALSE(post(peer.url()).failed);
    FormDataBody body;
    body.AddFormField("grant_type", u"client_credentials");
    TlsConnector connector;
    HttpClient client(connector);
    ResponseBuffer first;
    ResponseBuffer second;
    client.Post(peer.url(), body, first);
    client.Post(peer.url(), body, second);
    // A reply that sets a cookie is read as any other.
    EXPECT_EQ(first.bytes(), "{}");
    EXPECT_EQ(second.bytes(), "{}");

    ASSERT_EQ(peer.connectionCount(), 3);
    for (const std::string& request : peer.requests())
        EXPECT_EQ(request.find("Cookie"), std::string::npos) << request;
}

TEST(ExchangeConnection, KeepAliveStaysOpenUntilTheClientGoesOtherwiseClosesAtOnce)
{
    struct Case {
        const char* label;
        const char* connectionHeader;
        bool staysOpen;
    };
    const Case cases[] = {
        {"Connection: keep-alive", "Connection:  Keep-Alive \r\n", true},
        {"Connection: close", "Connection: close\r\n", false},
        {"no Connection header", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LoopbackTlsPeer peer(PeerBehaviour::reply(
            std::string("HTTP/1.1 200 OK\r\n") + c.connectionHeader + "Content-Length: 2\r\n\r\n{}", After::KeepOpen));
        {
            FormDataBody body;
            body.AddFormField("grant_type", u"client_credentials");
            TlsConnector connector;
            HttpClient client(connector);
            ResponseBuffer response;
            client.Post(peer.url(), body, response);
            if (!c.staysOpen) {
                // Closed while the client still exists.
                EXPECT_TRUE(peer.waitForFinished(0, kWait));
            } else {
                // Still open a while after the reply: the peer has seen no closure.
                EXPECT_FALSE(peer.waitForFinished(0, 200ms));
                EXPECT_FALSE(peer.connections()[0].clientSentCloseNotify);
            }
        }
        ASSERT_TRUE(peer.waitForFinished(0, kWait));
        const test::PeerConnection seen = peer.connections()[0];
        EXPECT_TRUE(seen.clientSentCloseNotify) << "the closure alert comes first";
        EXPECT_TRUE(seen.clientClosedTcp) << "then the socket is closed";
    }
}

TEST(ExchangeConnection, AbortFromAnotherThreadEndsAStalledPostPromptly)
{
    PeerBehaviour held = PeerBehaviour::reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    held.holdReplyUntilReleased = true;
    LoopbackTlsPeer peer(held);
    // Limits far above the check below: only abort() can end the wait in time.
    TokenRequest request(kApiKey, kSecretKey, peer.url(), {.firstByte = 60s, .sendReceive = 60s});
    std::thread closer([&] {
        if (peer.waitForRequest(0, kWait))
            request.abort();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(request.Post(), ExchangeError);
    const auto took = std::chrono::steady_clock::now() - start;
    closer.join();
    EXPECT_LT(took, 15s);
    EXPECT_EQ(TokenRequestParts::response(request).size(), 0u);

    // Once aborted, a client starts nothing more.
    EXPECT_THROW(request.Post(), ExchangeError);
    EXPECT_EQ(peer.connectionCount(), 1);
}

// Closing the window aborts: whatever the peer does and wherever the exchange is,
// Post() returns within 100 ms of abort(). The limits are the product's 30 s and the
// body limit is out of the way, so only the abort can end these exchanges in time.
// Each row's abort comes 100 ms after the point its start names.
TEST(ExchangeConnection, AbortEndsEveryPhaseWithin100ms)
{
    enum class Start { OnLookup, AfterLookup, OnHandshake, OnRequest };
    struct Case {
        const char* label;
        PeerBehaviour behaviour;
        Start start;
        bool stalledLookup = false;
        bool pendingConnect = false;  // to a listener whose queue is full
    };
    PeerBehaviour stream = PeerBehaviour::reply("HTTP/1.1 200 OK\r\n\r\n", After::Stream);
    stream.streamPiece = std::string(16 * 1024, 's');
    auto drip = [](std::string start, const char* piece) {
        std::vector<std::string> writes{std::move(start)};
        for (int i = 0; i < 1000; ++i)
            writes.push_back(piece);
        PeerBehaviour behaviour = PeerBehaviour::replyInPieces(writes);
        behaviour.writePause = 20ms;
        return behaviour;
    };
    PeerBehaviour dripHandshake = PeerBehaviour::misbehave(Kind::DripHandshake);
    dripHandshake.writePause = 20ms;
    PeerBehaviour held = PeerBehaviour::reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    held.holdReplyUntilReleased = true;
    const PeerBehaviour redirectNotBegun =
        PeerBehaviour::reply("HTTP/1.1 302 Found\r\nContent-Length: 10\r\n\r\n", After::Stall);
    const PeerBehaviour plain = PeerBehaviour::reply("HTTP/1.1 200 OK\r\n\r\n");
    const Case cases[] = {
        {"endless success body", stream, Start::OnRequest},
        {"dripping failure body being dropped", drip("HTTP/1.1 500 Oops\r\n\r\n", "d"), Start::OnRequest},
        {"dripping head", drip("HTTP/1.1 200 OK\r\n", "X-Drip: 1\r\n"), Start::OnRequest},
        {"dripping handshake", dripHandshake, Start::OnHandshake},
        {"stalled reply", held, Start::OnRequest},
        {"stalled name lookup", plain, Start::OnLookup, true},
        {"pending TCP connect", plain, Start::AfterLookup, false, true},
        {"3xx body not begun", redirectNotBegun, Start::OnRequest},
        {"dripping 3xx body being dropped", drip("HTTP/1.1 302 Found\r\nContent-Length: 100000\r\n\r\n", "d"),
         Start::OnRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LoopbackTlsPeer peer(c.behaviour);
        std::optional<test::FullBacklogPort> fullQueue;
        if (c.pendingConnect)
            fullQueue.emplace();
        FormDataBody body;
        body.AddFormField("grant_type", u"client_credentials");
        // The lookup: at once, or one that hangs until the test ends (as a resolver
        // that gets no answer does); it must not keep the abort waiting.
        auto lookupStarted = std::make_shared<std::promise<void>>();
        auto lookupAnswered = std::make_shared<std::promise<void>>();
        auto lookupRelease = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = lookupRelease->get_future().share();
        std::future<void> started = lookupStarted->get_future();
        std::future<void> answered = lookupAnswered->get_future();
        TlsConnector connector({.maxBody = UINT64_MAX}, [=, stalled = c.stalledLookup](const std::string& host) {
            lookupStarted->set_value();
            if (stalled)
                released.wait();
            lookupAnswered->set_value();
            return test::loopbackLookup(host);
        });
        HttpClient client(connector, {.maxBody = UINT64_MAX});
        std::atomic<std::chrono::steady_clock::time_point> abortedAt{};
        std::thread closer([&] {
            bool ready = false;
            switch (c.start) {
            case Start::OnLookup:
                ready = started.wait_for(kWait) == std::future_status::ready;
                break;
            case Start::AfterLookup:
                ready = answered.wait_for(kWait) == std::future_status::ready;
                break;
            case Start::OnHandshake:
                ready = peer.waitForHello(0, kWait);
                break;
            case Start::OnRequest:
                ready = peer.waitForRequest(0, kWait);
                break;
            }
            std::this_thread::sleep_for(100ms);  // the exchange is well under way
            abortedAt = std::chrono::steady_clock::now();
            if (ready)
                client.abort();
        });
        ResponseBuffer response;
        std::string message;
        try {
            client.Post(c.pendingConnect ? fullQueue->url() : peer.url(), body, response);
        } catch (const ExchangeError& error) {
            message = error.what();
        }
        const auto returnedAt = std::chrono::steady_clock::now();
        closer.join();
        lookupRelease->set_value();
        EXPECT_EQ(message, "Socket Error # 10004\r\nInterrupted system call.");
        EXPECT_LT(returnedAt - abortedAt.load(), 100ms);
        EXPECT_EQ(response.size(), 0u);
    }
}

// ---------------------------------------------------------------------------
// The connection alone

TEST(ExchangeConnection, WritingToAResetPeerFailsWithoutEndingTheProgram)
{
    // OpenSSL writes with write(): without SIGPIPE held back, the second write below
    // would kill this test program.
    LoopbackTlsPeer peer(PeerBehaviour::misbehave(Kind::ResetAfterRequest));
    AbortSignal abort;
    TlsConnector connector({.sendReceive = 5s});
    const auto connection = connector.connect("localhost", peer.port(), abort);
    const std::string request = "POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n";
    connection->write(request.data(), request.size());
    ASSERT_TRUE(peer.waitForFinished(0, kWait));
    EXPECT_EQ(peer.connections()[0].protocol, "TLSv1.2");
    ASSERT_TRUE(connection->waitReadable(kWait)) << "the reset arrives";

    const char data[] = "x";
    try {
        connection->write(data, 1);
        FAIL() << "writing after a reset succeeded";
    } catch (const ExchangeError& error) {
        EXPECT_STREQ(error.what(), "Socket Error # 10054\r\nConnection reset by peer.");
    }
    // The same write again (OpenSSL wants it repeated as it was): now EPIPE.
    try {
        connection->write(data, 1);
        FAIL() << "writing to a closed connection succeeded";
    } catch (const ExchangeError& error) {
        EXPECT_STREQ(error.what(), "Connection Closed Gracefully.");
    }
}

TEST(ExchangeConnection, OrderlyCloseReadsAsZeroEveryTime)
{
    for (const After after : {After::Close, After::CloseWithoutAlert}) {
        SCOPED_TRACE(after == After::Close ? "close_notify" : "TCP FIN");
        LoopbackTlsPeer peer(PeerBehaviour::reply("hello", after));
        AbortSignal abort;
        TlsConnector connector({.sendReceive = 5s});
        const auto connection = connector.connect("localhost", peer.port(), abort);
        const std::string request = "GET / HTTP/1.0\r\n\r\n";
        connection->write(request.data(), request.size());
        std::string got;
        char buffer[64];
        for (;;) {
            const std::size_t n = connection->read(buffer, sizeof buffer, kWait);
            if (n == 0)
                break;
            got.append(buffer, n);
        }
        EXPECT_EQ(got, "hello");
        EXPECT_EQ(connection->read(buffer, sizeof buffer, 10ms), 0u);
        EXPECT_TRUE(connection->waitReadable(10ms));
    }
}

// The URL the product posts to, read the way the client reads it: https, then the
// endpoint's host alone (no port, so 443; no user part; a name, since SNI carries
// names and never addresses), then exactly the token path. The host is a build
// setting: a value holding a port, a scheme or a path would otherwise go out as is.
TEST(TokenRequest, DefaultUrlIsTheEndpointsTokenPath)
{
    const std::string url = defaultTokenUrl();
    EXPECT_EQ(url, "https://" KORVANTA_TOKEN_HOST "/oauth/2.0/token");

    const std::string scheme = "https://";
    ASSERT_EQ(url.compare(0, scheme.size(), scheme), 0) << url;
    const std::size_t pathStart = url.find('/', scheme.size());
    ASSERT_NE(pathStart, std::string::npos) << url;
    EXPECT_EQ(url.substr(pathStart), "/oauth/2.0/token");
    const std::string host = url.substr(scheme.size(), pathStart - scheme.size());
    EXPECT_EQ(host, KORVANTA_TOKEN_HOST);  // its syntax is checked when CMake configures
}

}  // namespace
}  // namespace korvanta
