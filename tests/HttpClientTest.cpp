// The HTTP client's rules over a connection held in memory (MemoryConnection.h): the
// URL it accepts, the request head, keep-alive, redirects, abort and every reply rule,
// with nothing between the client and the scripted reply. The same over real TLS, and
// what only a handshake shows, is ExchangeTest's.

#include "HttpClient.h"
#include "ExchangeError.h"
#include "ExpectedHead.h"
#include "FormDataBody.h"
#include "MemoryConnection.h"
#include "PostOutcome.h"
#include "ResponseBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using test::MemoryByteSource;
using test::MemoryConnector;

const std::string kAborted = "Socket Error # 10004\r\nInterrupted system call.";
const std::string kUrl = "https://localhost/oauth/2.0/token";

using Outcome = test::PostOutcome;

FormDataBody grantBody()
{
    FormDataBody body;
    body.AddFormField("grant_type", u"client_credentials");
    return body;
}

Outcome post(HttpClient& client, const std::string& url = kUrl)
{
    Outcome outcome;
    ResponseBuffer response;
    try {
        client.Post(url, grantBody(), response);
    } catch (const ExchangeError& error) {
        outcome.failed = true;
        outcome.message = error.what();
    }
    outcome.body = response.bytes();
    return outcome;
}

// One exchange against one scripted reply.
Outcome postReply(MemoryByteSource reply, ExchangeLimits limits = {})
{
    MemoryConnector connector;
    connector.reply(std::move(reply));
    HttpClient client(connector, limits);
    return post(client);
}

// ---------------------------------------------------------------------------
// The request

TEST(HttpClientRequest, HeadThenBodyExactlyAsTheEndpointExpects)
{
    MemoryConnector connector;
    connector.reply(MemoryByteSource("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"));
    HttpClient client(connector);
    const FormDataBody body = grantBody();
    ResponseBuffer response;
    client.Post("https://localhost/oauth/2.0/token", body, response);

    ASSERT_EQ(connector.connections().size(), 1u);
    const test::MemoryPeerSide& seen = connector.connections()[0];
    const std::string head = test::expectedHead(body);
    EXPECT_EQ(seen.request, head + std::string(body.bytes()));
    // The head in one piece, then the body: nothing else, nothing in between.
    EXPECT_EQ(seen.writes, (std::vector<std::size_t>{head.size(), body.bytes().size()}));
    EXPECT_EQ(seen.host, "localhost");
    EXPECT_EQ(seen.port, 443);
    EXPECT_EQ(response.bytes(), "{}");
}

TEST(HttpClientRequest, AcceptedUrlsReachTheirHostPortAndPath)
{
    const struct {
        const char* url;
        const char* host;
        int port;
        const char* requestLine;
    } cases[] = {
        {"https://localhost/oauth/2.0/token", "localhost", 443, "POST /oauth/2.0/token HTTP/1.0"},
        {"HTTPS://localhost/oauth/2.0/token", "localhost", 443, "POST /oauth/2.0/token HTTP/1.0"},
        {"hTtPs://localhost/x", "localhost", 443, "POST /x HTTP/1.0"},
        {"https://localhost", "localhost", 443, "POST / HTTP/1.0"},
        {"https://127.0.0.1:1/x", "127.0.0.1", 1, "POST /x HTTP/1.0"},
        {"https://localhost:65535/x", "localhost", 65535, "POST /x HTTP/1.0"},
        {"https://localhost:00443", "localhost", 443, "POST / HTTP/1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        MemoryConnector connector;
        connector.reply(MemoryByteSource("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
        HttpClient client(connector);
        const Outcome outcome = post(client, c.url);
        EXPECT_FALSE(outcome.failed) << outcome.message;
        ASSERT_EQ(connector.connections().size(), 1u);
        const test::MemoryPeerSide& seen = connector.connections()[0];
        EXPECT_EQ(seen.host, c.host);
        EXPECT_EQ(seen.port, c.port);
        EXPECT_EQ(seen.request.substr(0, seen.request.find("\r\n")), c.requestLine);
        EXPECT_NE(seen.request.find(std::string("\r\nHost: ") + c.host + "\r\n"), std::string::npos)
            << "the host without its port";
    }
}

TEST(HttpClientRequest, RefusedUrlsConnectNowhere)
{
    for (const char* url : {"http://localhost/oauth/2.0/token", "https:///oauth", "https://localhost:0/x",
                            "https://localhost:65536/x", "https://localhost:99999/x", "https://localhost:12a/x",
                            "https://localhost:/x", "https:/localhost/x", "ftp://localhost/x", ""}) {
        SCOPED_TRACE(url);
        MemoryConnector connector;
        HttpClient client(connector);
        EXPECT_EQ(post(client, url).message, "Invalid URL.");
        EXPECT_EQ(connector.connectCalls(), 0);
    }
}

// ---------------------------------------------------------------------------
// Connections

TEST(HttpClientConnection, KeepAliveHoldsTheConnectionUntilTheClientGoesOtherwiseItClosesAtOnce)
{
    const struct {
        const char* label;
        const char* connectionHeader;
        bool staysOpen;
    } cases[] = {
        {"Connection: keep-alive", "Connection: keep-alive\r\n", true},
        {"any case, blanks around", "Connection:  Keep-Alive \r\n", true},
        {"Connection: close", "Connection: close\r\n", false},
        {"no Connection header", "", false},
        {"keep-alive among other tokens", "Connection: keep-alive, upgrade\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryConnector connector;
        connector.reply(
            MemoryByteSource(std::string("HTTP/1.1 200 OK\r\n") + c.connectionHeader + "Content-Length: 2\r\n\r\n{}"));
        {
            HttpClient client(connector);
            EXPECT_EQ(post(client).body, "{}");
            EXPECT_EQ(connector.connections()[0].closed, !c.staysOpen);
        }
        EXPECT_TRUE(connector.connections()[0].closed) << "closed when the client goes";
    }
}

TEST(HttpClientConnection, EachPostHasItsOwnConnectionAndAFailureClosesIt)
{
    MemoryConnector connector;
    connector.reply(MemoryByteSource("HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\n{}"));
    connector.reply(MemoryByteSource("HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n"));
    HttpClient client(connector);
    EXPECT_FALSE(post(client).failed);
    EXPECT_FALSE(connector.connections()[0].closed);
    EXPECT_EQ(post(client).message, "HTTP/1.1 500 Oops");
    ASSERT_EQ(connector.connections().size(), 2u);
    EXPECT_TRUE(connector.connections()[0].closed) << "a kept connection is never reused";
    EXPECT_TRUE(connector.connections()[1].closed);
}

TEST(HttpClientConnection, ConnectAndWriteFailuresReachTheCallerUnchanged)
{
    const ExchangeError refused("Socket Error # 10061\r\nConnection refused.");
    MemoryConnector refusing;
    refusing.failConnectsWith(refused);
    HttpClient first(refusing);
    EXPECT_EQ(post(first).message, refused.what());

    const ExchangeError reset("Socket Error # 10054\r\nConnection reset by peer.");
    MemoryConnector resetting;
    resetting.reply(MemoryByteSource("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}")).failWritesWith(reset);
    HttpClient second(resetting);
    const Outcome outcome = post(second);
    EXPECT_EQ(outcome.message, reset.what());
    EXPECT_EQ(outcome.body, "");
    EXPECT_TRUE(resetting.connections()[0].closed);
}

// ---------------------------------------------------------------------------
// Abort

TEST(HttpClientAbort, AnAbortedClientStartsNothing)
{
    MemoryConnector connector;
    connector.reply(MemoryByteSource("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"));
    HttpClient client(connector);
    client.abort();
    const Outcome outcome = post(client);
    EXPECT_EQ(outcome.message, kAborted);
    EXPECT_EQ(outcome.body, "");
    EXPECT_EQ(connector.connectCalls(), 0);
    // And a second try neither.
    EXPECT_EQ(post(client).message, kAborted);
    EXPECT_EQ(connector.connectCalls(), 0);
}

// A 3xx body is dropped only when it starts within the drain limit. Closing the window
// while the client waits for it, or while it drops it, ends the exchange as an abort
// rather than as the status line; a failure of the wait itself only means "no body".
TEST(HttpClientAbort, AbortOrFailureWhileA3xxBodyDrains)
{
    const std::string head =
        "HTTP/1.1 302 Found\r\nLocation: https://localhost/elsewhere\r\nContent-Length: 10\r\n\r\n";
    const ExchangeError reset("Socket Error # 10054\r\nConnection reset by peer.");

    {
        SCOPED_TRACE("abort while waiting for the body to start");
        MemoryConnector connector;
        connector.reply(MemoryByteSource(head, MemoryByteSource::End::Stall));
        HttpClient client(connector);
        connector.onWait([&] { client.abort(); });
        EXPECT_EQ(post(client).message, kAborted);
        EXPECT_TRUE(connector.connections()[0].closed);
    }
    {
        SCOPED_TRACE("abort while the body is dropped");
        MemoryByteSource reply;
        reply.chunk(head).chunk("abc").endWithStall();
        reply.abortAfter(head.size() + 3, ExchangeError(kAborted));
        EXPECT_EQ(postReply(reply).message, kAborted);
    }
    {
        SCOPED_TRACE("the wait for the body fails: no body, the status line");
        MemoryConnector connector;
        connector.reply(MemoryByteSource(head, MemoryByteSource::End::Stall));
        connector.onWait([&] { throw reset; });
        HttpClient client(connector);
        EXPECT_EQ(post(client).message, "HTTP/1.1 302 Found");
    }
    {
        SCOPED_TRACE("an error once the body has begun says what happened");
        MemoryByteSource reply;
        reply.chunk(head).chunk("abc").endWithError(reset);
        EXPECT_EQ(postReply(reply).message, reset.what());
    }
    {
        SCOPED_TRACE("no body within the drain limit: the status line");
        EXPECT_EQ(postReply(MemoryByteSource(head, MemoryByteSource::End::Stall), {.redirectDrain = 1ms}).message,
                  "HTTP/1.1 302 Found");
    }
}

// ---------------------------------------------------------------------------
// Replies: every rule of the status table and the framings, through the client, the
// reply handed over whole and a byte per read.

TEST(HttpClientReply, StatusTableAndFramings)
{
    struct Case {
        const char* label;
        std::string reply;
        bool fails;
        std::string expected;  // body on success, message on failure
    };
    const std::string json = R"({"access_token":"24.abc","expires_in":2592000})";
    const Case cases[] = {
        {"200 with Content-Length",
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json, false, json},
        {"200 chunked, with a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\nX-T: 1\r\n\r\n", false,
         "abcde"},
        {"200 until the close", "HTTP/1.0 200 OK\r\n\r\nabcdef", false, "abcdef"},
        {"200 multipart up to the closing boundary",
         "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nx\r\n--b--\r\nrest", false,
         "--b\r\n\r\nx\r\n--b--"},
        {"200 shorter than Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false, "abc"},
        {"201 is a success too", "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", false, "ok"},
        {"100 then 200", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, "ok"},
        {"101 reads no body", "HTTP/1.1 101 Switching Protocols\r\n\r\nbytes", false, ""},
        {"204 reads no body", "HTTP/1.1 204 No Content\r\n\r\nbytes", false, ""},
        {"401 with NTLM delivers the body",
         "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM\r\nContent-Length: 4\r\n\r\nbody", false, "body"},
        {"407 with Negotiate delivers the body",
         "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Negotiate\r\nContent-Length: 4\r\n\r\nbody",
         false, "body"},
        {"401 with Basic fails", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n", true,
         "HTTP/1.1 401 Unauthorized"},
        {"Digest with MD5 fails with the status line",
         "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", algorithm=MD5\r\nContent-Length: "
         "0\r\n\r\n",
         true, "HTTP/1.1 401 Unauthorized"},
        {"Digest with SHA-256",
         "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256\r\n"
         "Content-Length: 0\r\n\r\n",
         true, "Unsupported hash algorithm. This implementation supports only MD5 encoding."},
        {"302 is not followed",
         "HTTP/1.1 302 Found\r\nLocation: https://localhost/elsewhere\r\nContent-Length: 3\r\n\r\nabc", true,
         "HTTP/1.1 302 Found"},
        {"304 reads no body", "HTTP/1.1 304 Not Modified\r\n\r\n", true, "HTTP/1.1 304 Not Modified"},
        {"400 fails with its status line", "HTTP/1.1 400 Bad Request\r\nContent-Length: 13\r\n\r\n{\"error\":\"x\"}",
         true, "HTTP/1.1 400 Bad Request"},
        {"a status that is no number", "HTTP/1.1 abc Odd\r\n\r\nbody", true, "HTTP/1.1 abc Odd"},
        {"a header line over the line limit",
         "HTTP/1.1 200 OK\r\nX-Long: " + std::string(16384, 'a') + "\r\nContent-Length: 0\r\n\r\n", true,
         "Max line length exceeded."},
        {"closed before the status line", "", true, "Connection Closed Gracefully."},
    };
    for (const Case& c : cases) {
        for (const std::size_t perRead : {std::size_t{0}, std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.label) + (perRead ? ", a byte per read" : ", whole"));
            MemoryByteSource reply(c.reply);
            reply.maxPerRead(perRead);
            MemoryConnector connector;
            connector.reply(reply);
            HttpClient client(connector);
            test::expectOutcome(post(client), c.fails, c.expected);
            EXPECT_EQ(connector.connectCalls(), 1) << "one request, never a second";
        }
    }
}

// The limits the client is given reach the reader whole: a shorter line limit holds.
TEST(HttpClientReply, TheClientsLimitsAreTheReadersLimits)
{
    const std::string reply = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(100, 'a') + "\r\nContent-Length: 2\r\n\r\n{}";
    EXPECT_EQ(postReply(MemoryByteSource(reply)).body, "{}");
    EXPECT_EQ(postReply(MemoryByteSource(reply), {.maxLineLength = 64}).message, "Max line length exceeded.");
    EXPECT_EQ(postReply(MemoryByteSource(reply), {.maxBody = 1}).message, "Max body length exceeded.");
    EXPECT_EQ(postReply(MemoryByteSource(reply), {.maxHeadLines = 2}).message, "Max header lines exceeded.");
}

}  // namespace
}  // namespace korvanta
