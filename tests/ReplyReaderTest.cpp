// Reading a reply: the status table, the four body framings, the line limit and
// the time limits the reader asks the source to wait. Every table row runs with
// the reply handed over whole and one byte per read, which must not change the
// outcome.

#include "ReplyReader.h"

#include "ExchangeError.h"
#include "Limits.h"
#include "MemoryByteSource.h"
#include "Messages.h"
#include "ReplyOutcome.h"
#include "ResponseBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using test::MemoryByteSource;
using End = MemoryByteSource::End;

// The memory source never waits: the waits only have to be told apart. The phase
// limit (sendReceive) is long, so a slow run never decides an outcome.
constexpr ExchangeLimits kShortLimits{7ms, 11s, 13ms};

using Outcome = test::ReplyOutcome;

Outcome runReader(MemoryByteSource& source, ExchangeLimits limits = kShortLimits)
{
    return test::readReplyOutcome(source, limits);
}

struct ReplyCase {
    const char* label;
    std::string reply;
    End end;
    bool ok;
    std::string bodyOrError;  // the body on success, the message on failure
};

std::ostream& operator<<(std::ostream& os, const ReplyCase& c)
{
    return os << c.label;
}

enum class Feed { Whole, ByteByByte, FiveBytes };

const ReplyCase kCases[] = {
    // Success statuses.
    {"200 with Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", End::Close, true, "hello"},
    {"bytes past Content-Length stay out", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhiEXTRA", End::Stall, true,
     "hi"},
    {"200 Content-Length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", End::Stall, true, ""},
    {"200 read until close", "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n{\"a\":1}", End::Close, true,
     "{\"a\":1}"},
    {"201 is a success", "HTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nx", End::Close, true, "x"},
    {"299 is a success", "HTTP/1.1 299 Odd\r\nContent-Length: 1\r\n\r\nx", End::Close, true, "x"},
    {"204 reads no body", "HTTP/1.1 204 No Content\r\n\r\nSTRAY", End::Stall, true, ""},
    {"101 reads no body", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nSTRAY", End::Stall, true, ""},
    {"code cut at its first dot", "HTTP/1.1 200.7 OK\r\nContent-Length: 1\r\n\r\nx", End::Close, true, "x"},
    {"LF-only line ends", "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc", End::Close, true, "abc"},
    {"header names in any case", "HTTP/1.1 200 OK\r\ncontent-LENGTH: 3\r\n\r\nabcdef", End::Close, true, "abc"},
    {"Content-Length not a number counts as absent", "HTTP/1.1 200 OK\r\nContent-Length: 3x\r\n\r\nabcdef", End::Close,
     true, "abcdef"},
    {"negative Content-Length counts as absent", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabcdef", End::Close,
     true, "abcdef"},
    {"overflowing Content-Length counts as absent",
     "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nabcdef", End::Close, true, "abcdef"},
    {"short body when the peer closes early", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", End::Close,
     true, "only this"},
    {"stall inside a counted body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", End::Stall, false,
     kMsgReadTimedOut},
    {"stall while reading until close", "HTTP/1.1 200 OK\r\n\r\npart", End::Stall, false, kMsgReadTimedOut},

    // Chunked.
    {"chunked delivers only the data",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1A\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n",
     End::Stall, true, "helloabcdefghijklmnopqrstuvwxyz"},
    {"chunk extensions and blanks ignored",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, CHUNKED\r\n\r\n 3 ;name=val\r\nabc\r\n0;x\r\n\r\n", End::Stall, true,
     "abc"},
    {"chunked wins over Content-Length",
     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", End::Stall,
     true, "abc"},
    {"unreadable chunk size ends the body",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\nzz\r\n\r\nNOT BODY", End::Stall, true, "ab"},
    {"empty chunk size line ends the body",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n\r\n\r\nNOT BODY", End::Stall, true, "ab"},
    // 17 hex digits are read but cannot be held: a chunk past every bound, not the
    // last chunk (which would swallow the data after it as trailer lines).
    {"chunk size too large to hold is over the bound",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n10000000000000000\r\nreal data\r\n0\r\n\r\n",
     End::Stall, false, kMsgMaxBodyLengthExceeded},
    {"chunk size of 17 digits with an extension is over the bound",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFF ; x=1\r\ndata\r\n0\r\n\r\n", End::Stall,
     false, kMsgMaxBodyLengthExceeded},
    {"largest chunk size that fits is a size: its data cut short",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\ndata", End::Close, false,
     kMsgConnectionClosedGracefully},
    {"failure body with a chunk size too large to hold gives the status",
     "HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\ndata\r\n0\r\n\r\n", End::Stall, false,
     "HTTP/1.1 500 Oops"},
    {"chunk with CR inside data", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\na\r\nb\r\n0\r\n\r\n",
     End::Stall, true, "a\r\nb"},
    {"close inside chunk data", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nonly", End::Close, false,
     kMsgConnectionClosedGracefully},
    {"close before the next size line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", End::Close,
     false, kMsgConnectionClosedGracefully},
    {"close before the line after a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab", End::Close,
     false, kMsgConnectionClosedGracefully},
    {"close right after the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n",
     End::Close, true, "ab"},

    // Multipart replies.
    {"multipart up to its closing delimiter",
     "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=XyZ\r\n\r\n--XyZ\r\n\r\npart\r\n--XyZ-- rest\r\nAFTER",
     End::Stall, true, "--XyZ\r\n\r\npart\r\n--XyZ--"},
    {"multipart with a quoted boundary",
     "HTTP/1.1 200 OK\r\nContent-Type: Multipart/Form-Data; charset=x; BOUNDARY=\"a b\"\r\n\r\n--a b\r\nv\r\n--a "
     "b--\r\nAFTER",
     End::Stall, true, "--a b\r\nv\r\n--a b--"},
    {"multipart closed before its delimiter",
     "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=q\r\n\r\n--q\r\nunfinished", End::Close, true,
     "--q\r\nunfinished"},
    {"Content-Length wins over multipart",
     "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=q\r\nContent-Length: 3\r\n\r\n--q--\r\n", End::Stall,
     true, "--q"},

    // Interim replies.
    {"100 before 200 is skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
     End::Stall, true, "ok"},
    {"several interim replies with headers",
     "HTTP/1.1 100 Continue\r\nX-A: 1\r\n\r\nHTTP/1.1 199 Odd\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
     End::Stall, true, "ok"},
    {"interim then failure", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n",
     End::Stall, false, "HTTP/1.1 400 Bad Request"},

    // Failure statuses: the status line is the message and no byte reaches the buffer.
    {"400 with a JSON body",
     "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 13\r\n\r\n{\"error\":\"x\"}",
     End::Stall, false, "HTTP/1.1 400 Bad Request"},
    {"500 read until close", "HTTP/1.0 500 Internal Server Error\r\n\r\noops", End::Close, false,
     "HTTP/1.0 500 Internal Server Error"},
    {"304 reads no body", "HTTP/1.1 304 Not Modified\r\n\r\n", End::Stall, false, "HTTP/1.1 304 Not Modified"},
    {"302 with Location and body",
     "HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1/elsewhere\r\nContent-Length: 4\r\n\r\nmove", End::Stall, false,
     "HTTP/1.1 302 Found"},
    {"302 with Content-Length 0", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", End::Stall, false,
     "HTTP/1.1 302 Found"},
    {"301 body until close", "HTTP/1.1 301 Moved\r\n\r\nbody", End::Close, false, "HTTP/1.1 301 Moved"},
    {"code that is no number", "HTTP/1.1 abc Odd\r\n\r\n", End::Close, false, "HTTP/1.1 abc Odd"},
    {"status line of one word", "garbage\r\n\r\n", End::Close, false, "garbage"},
    {"status text with high bytes", "HTTP/1.1 400 B\xE4\xF6se\r\nContent-Length: 0\r\n\r\n", End::Stall, false,
     "HTTP/1.1 400 B\xEF\xBF\xBD\xEF\xBF\xBDse"},
    // An orderly close is no failure of a body that is thrown away: the status line
    // stays the message. A time-out or a socket error is reported as anywhere else.
    {"failure body cut mid-chunk still gives the status",
     "HTTP/1.1 503 Busy\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nshort", End::Close, false, "HTTP/1.1 503 Busy"},
    {"failure body stalling is a read time-out", "HTTP/1.1 404 Not Found\r\nContent-Length: 50\r\n\r\nsome", End::Stall,
     false, kMsgReadTimedOut},
    {"failure body ended by a socket error reports it", "HTTP/1.1 404 Not Found\r\n\r\nsome", End::Error, false,
     "Socket Error # 10054\r\nConnection reset by peer."},
    {"3xx body stalling once begun is a read time-out", "HTTP/1.1 302 Found\r\nContent-Length: 9\r\n\r\nmov",
     End::Stall, false, kMsgReadTimedOut},
    // The code is the second word of the line split at single spaces.
    {"two spaces before the code: no code", "HTTP/1.1  200 OK\r\nContent-Length: 2\r\n\r\nok", End::Close, false,
     "HTTP/1.1  200 OK"},
    {"two spaces after the code: still the code", "HTTP/1.1 200  OK\r\nContent-Length: 2\r\n\r\nok", End::Close, true,
     "ok"},

    // Authentication challenges.
    {"401 Negotiate is a success",
     "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Negotiate\r\nContent-Length: 4\r\n\r\nbody", End::Stall, true,
     "body"},
    {"401 NTLM is a success", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: ntlm\r\n\r\nbody", End::Close, true,
     "body"},
    {"401 Basic fails", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\nbody", End::Close,
     false, "HTTP/1.1 401 Unauthorized"},
    {"401 first known scheme decides",
     "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Bearer x\r\nWWW-Authenticate: Basic\r\n"
     "WWW-Authenticate: Negotiate\r\n\r\nbody",
     End::Close, false, "HTTP/1.1 401 Unauthorized"},
    {"401 unknown schemes skipped",
     "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Bearer realm=x\r\nWWW-Authenticate: NEGOTIATE abc\r\n\r\nbody",
     End::Close, true, "body"},
    {"401 without a challenge", "HTTP/1.1 401 Unauthorized\r\n\r\nbody", End::Close, false,
     "HTTP/1.1 401 Unauthorized"},
    {"401 Digest without algorithm",
     "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n\r\n", End::Close, false,
     "HTTP/1.1 401 Unauthorized"},
    {"401 Digest MD5", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", algorithm=MD5\r\n\r\n",
     End::Close, false, "HTTP/1.1 401 Unauthorized"},
    {"401 Digest quoted md5-sess",
     "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: digest algorithm=\"md5-sess\", qop=\"auth\"\r\n\r\n", End::Close,
     false, "HTTP/1.1 401 Unauthorized"},
    {"401 Digest SHA-256",
     "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"a, algorithm=MD5\", algorithm=SHA-256\r\n\r\n",
     End::Close, false, kMsgUnsupportedDigest},
    {"401 Digest quoted SHA-512-256",
     "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest algorithm=\"SHA-512-256\"\r\n\r\n", End::Close, false,
     kMsgUnsupportedDigest},
    {"401 ignores Proxy-Authenticate", "HTTP/1.1 401 Unauthorized\r\nProxy-Authenticate: Negotiate\r\n\r\nbody",
     End::Close, false, "HTTP/1.1 401 Unauthorized"},
    {"407 Proxy-Authenticate Negotiate is a success",
     "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Negotiate\r\nContent-Length: 2\r\n\r\nok",
     End::Stall, true, "ok"},
    {"407 ignores WWW-Authenticate", "HTTP/1.1 407 Proxy Authentication Required\r\nWWW-Authenticate: NTLM\r\n\r\nbody",
     End::Close, false, "HTTP/1.1 407 Proxy Authentication Required"},
    {"407 Digest SHA-256",
     "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Digest algorithm=SHA-256\r\n\r\n", End::Close,
     false, kMsgUnsupportedDigest},

    // Orderly close and stalls before the body.
    {"close before any byte", "", End::Close, false, kMsgConnectionClosedGracefully},
    {"close inside the status line", "HTTP/1.1 200 O", End::Close, false, kMsgConnectionClosedGracefully},
    {"stall before any byte", "", End::Stall, false, kMsgReadTimedOut},
    {"stall inside the headers", "HTTP/1.1 200 OK\r\nContent-Le", End::Stall, false, kMsgReadTimedOut},
    {"close during headers: 200 with what came", "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Le", End::Close, true, ""},
    {"close during headers: failure status", "HTTP/1.1 404 Not Found\r\nX-A: 1\r\n", End::Close, false,
     "HTTP/1.1 404 Not Found"},
    {"close during headers of a chunked success", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", End::Close,
     false, kMsgConnectionClosedGracefully},
};

class ReplyTable : public testing::TestWithParam<std::tuple<ReplyCase, Feed>> { };

TEST_P(ReplyTable, OutcomeAndBody)
{
    const auto& [c, feed] = GetParam();
    MemoryByteSource source;
    source.chunk(c.reply);
    switch (c.end) {
    case End::Close:
        source.endWithClose();
        break;
    case End::Stall:
        source.endWithStall();
        break;
    case End::Error:
        source.endWithError(ExchangeError("Socket Error # 10054\r\nConnection reset by peer."));
        break;
    }
    if (feed == Feed::ByteByByte)
        source.maxPerRead(1);
    if (feed == Feed::FiveBytes)
        source.maxPerRead(5);

    const Outcome outcome = runReader(source);
    if (c.ok) {
        EXPECT_TRUE(outcome.ok) << c.label << ": failed with " << outcome.error;
        EXPECT_EQ(outcome.body, c.bodyOrError) << c.label;
    } else {
        EXPECT_FALSE(outcome.ok) << c.label;
        EXPECT_EQ(outcome.error, c.bodyOrError) << c.label;
        EXPECT_EQ(outcome.body, "") << c.label << ": a failure must leave the response buffer untouched";
    }
}

std::string feedName(const testing::TestParamInfo<std::tuple<ReplyCase, Feed>>& info)
{
    static const char* const kFeeds[] = {"Whole", "ByteByByte", "FiveBytes"};
    return std::to_string(info.index / 3) + "_" + kFeeds[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyTable,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(Feed::Whole, Feed::ByteByByte, Feed::FiveBytes)),
                         feedName);

// A reply cut into two reads at every position gives the same outcome as whole.
TEST(ReplyReader, SplitAtEveryPositionGivesTheSameResult)
{
    const std::string replies[] = {
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "3\r\nabc\r\n2;x\r\nde\r\n0\r\nX-Trailer: t\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=\"bb\"\r\n\r\n--bb\r\nx\r\n--bb--\r\nAFTER",
    };
    for (const std::string& reply : replies) {
        MemoryByteSource whole(reply, End::Stall);
        const Outcome expected = runReader(whole);
        ASSERT_TRUE(expected.ok) << expected.error;
        for (std::size_t cut = 1; cut < reply.size(); ++cut) {
            MemoryByteSource split;
            split.chunk(reply.substr(0, cut)).chunk(reply.substr(cut)).endWithStall();
            const Outcome outcome = runReader(split);
            EXPECT_TRUE(outcome.ok) << "cut at " << cut << ": " << outcome.error;
            EXPECT_EQ(outcome.body, expected.body) << "cut at " << cut;
            EXPECT_EQ(outcome.head.headers, expected.head.headers) << "cut at " << cut;
        }
    }
}

TEST(ReplyReader, HeadCarriesStatusHeadersAndTrailers)
{
    MemoryByteSource source(
        "HTTP/1.1 100 Continue\r\nX-Interim: dropped\r\n\r\n"
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nSet-Cookie: a=b\r\n  X-Spaced  :  v  \r\n\r\n"
        "2\r\nok\r\n0\r\nX-Checksum: 42\r\nx-late: yes\r\n\r\n",
        End::Stall);
    const Outcome outcome = runReader(source);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.head.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(outcome.head.statusCode, 200);
    const std::vector<std::pair<std::string, std::string>> expected = {{"Transfer-Encoding", "chunked"},
                                                                       {"Set-Cookie", "a=b"},
                                                                       {"X-Spaced", "v"},
                                                                       {"X-Checksum", "42"},
                                                                       {"x-late", "yes"}};
    EXPECT_EQ(outcome.head.headers, expected);
    EXPECT_EQ(outcome.head.value("x-checksum"), "42");
    EXPECT_EQ(outcome.head.value("X-Interim"), "");
    EXPECT_EQ(outcome.body, "ok");
}

TEST(ReplyReader, StatusCodeParsing)
{
    const struct {
        const char* line;
        int code;
    } cases[] = {
        {"HTTP/1.1 200 OK", 200}, {"HTTP/1.0 404", 404},     {"HTTP/1.1 200.9 OK", 200}, {"HTTP/1.1 2x0 OK", -1},
        {"HTTP/1.1", -1},         {"HTTP/1.1 .200 OK", -1},  {"HTTP/1.1 -200 OK", -1},   {"HTTP/1.1 99999999999 X", -1},
        {"HTTP/1.1  200 OK", -1}, {"HTTP/1.1 200  OK", 200}, {"HTTP/1.1 ", -1},
    };
    for (const auto& c : cases) {
        // 101 and 204 read no body; everything else fails or reads to the close.
        MemoryByteSource source(std::string(c.line) + "\r\n\r\n", End::Close);
        const Outcome outcome = runReader(source);
        if (outcome.ok) {
            EXPECT_EQ(outcome.head.statusCode, c.code) << c.line;
        } else {
            EXPECT_EQ(outcome.error, c.line) << c.line << " (expected code " << c.code << ")";
        }
        EXPECT_EQ(outcome.ok, c.code >= 200 && c.code <= 299) << c.line;
    }
}

// 16384 bytes before the LF are allowed, a CR right before it counted; one more fails.
TEST(ReplyReader, LineLimitAtAndPastTheLimit)
{
    const std::size_t limit = kMaxLineLength;
    const struct {
        const char* label;
        std::string statusLine;  // includes its line end
        std::string headerLine;
        bool ok;
    } cases[] = {
        {"status at limit, LF", "HTTP/1.1 200 " + std::string(limit - 13, 'a') + "\n", "", true},
        {"status at limit, CR counted", "HTTP/1.1 200 " + std::string(limit - 14, 'a') + "\r\n", "", true},
        {"status one past, LF", "HTTP/1.1 200 " + std::string(limit - 12, 'a') + "\n", "", false},
        {"status one past, CR counted", "HTTP/1.1 200 " + std::string(limit - 13, 'a') + "\r\n", "", false},
        {"status far past, no LF ever", "HTTP/1.1 200 " + std::string(4 * limit, 'a'), "", false},
        {"header at limit", "HTTP/1.1 200 OK\r\n", "X: " + std::string(limit - 3 - 1, 'v') + "\r\n", true},
        {"header one past", "HTTP/1.1 200 OK\r\n", "X: " + std::string(limit - 3, 'v') + "\r\n", false},
    };
    for (const auto& c : cases) {
        for (const std::size_t perRead : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
            MemoryByteSource source;
            source.chunk(c.statusLine).chunk(c.headerLine).chunk("Content-Length: 2\r\n\r\nok").endWithStall();
            source.maxPerRead(perRead);
            const Outcome outcome = runReader(source);
            if (c.ok) {
                EXPECT_TRUE(outcome.ok) << c.label << " per read " << perRead << ": " << outcome.error;
                EXPECT_EQ(outcome.body, "ok") << c.label;
            } else {
                EXPECT_EQ(outcome.error, kMsgMaxLineLengthExceeded) << c.label << " per read " << perRead;
            }
        }
    }
}

// A line with no LF must not be buffered without bound: the reader gives up once
// the limit is passed, not when the sender stops.
TEST(ReplyReader, EndlessLineStopsAtTheLimit)
{
    MemoryByteSource source;
    for (int i = 0; i < 64; ++i)
        source.chunk(std::string(4096, 'a'));
    source.endWithStall();
    const Outcome outcome = runReader(source);
    EXPECT_EQ(outcome.error, kMsgMaxLineLengthExceeded);
    EXPECT_LE(source.delivered(), 2 * kMaxLineLength + 16 * 1024);
}

// Later reads wait sendReceive at most, and no longer than their phase has left.
TEST(ReplyReader, FirstReadWaitsFirstByteLimitLaterReadsUnderWay)
{
    MemoryByteSource source("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", End::Stall);
    source.maxPerRead(1);
    const Outcome outcome = runReader(source, kShortLimits);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const auto& limits = source.readLimits();
    ASSERT_GE(limits.size(), 2u);
    EXPECT_EQ(limits.front(), 7ms);
    for (std::size_t i = 1; i < limits.size(); ++i) {
        EXPECT_LE(limits[i], 11s) << "read " << i;
        EXPECT_GT(limits[i], 5s) << "read " << i;
    }
    EXPECT_TRUE(source.waitLimits().empty());
}

TEST(ReplyReader, StallBeforeTheFirstByteUsesTheFirstByteLimit)
{
    MemoryByteSource source("", End::Stall);
    const Outcome outcome = runReader(source, kShortLimits);
    EXPECT_EQ(outcome.error, kMsgReadTimedOut);
    ASSERT_EQ(source.readLimits().size(), 1u);
    EXPECT_EQ(source.readLimits().front(), 7ms);
}

TEST(ReplyReader, ReadsInBlocksNotBytes)
{
    const std::string body(100000, 'b');
    MemoryByteSource source("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + body, End::Stall);
    const Outcome outcome = runReader(source);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.body, body);
    EXPECT_GE(source.largestCapacity(), 16u * 1024);
    EXPECT_LE(source.readCalls(), 8u);
}

// 3xx: the body is only drained when it has started or starts within the drain
// limit; a 3xx whose body never comes must not wait out the read limit.
TEST(ReplyReader, RedirectDrainWaitsOnlyTheDrainLimit)
{
    const struct {
        const char* label;
        std::string reply;
        End end;
        std::size_t waits;  // waitReadable calls expected
    } cases[] = {
        {"body never arrives", "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", End::Stall, 1},
        {"body already buffered", "HTTP/1.1 302 Found\r\nContent-Length: 4\r\n\r\nmove", End::Stall, 0},
        {"Content-Length 0 drains nothing", "HTTP/1.1 307 Temporary\r\nContent-Length: 0\r\n\r\n", End::Stall, 0},
        {"peer closes", "HTTP/1.1 303 See Other\r\n\r\n", End::Close, 1},
    };
    for (const auto& c : cases) {
        MemoryByteSource source(c.reply, c.end);
        const Outcome outcome = runReader(source, kShortLimits);
        EXPECT_FALSE(outcome.ok) << c.label;
        EXPECT_EQ(outcome.error, c.reply.substr(0, c.reply.find('\r'))) << c.label;
        ASSERT_EQ(source.waitLimits().size(), c.waits) << c.label;
        if (c.waits > 0) {
            EXPECT_EQ(source.waitLimits().front(), 13ms) << c.label;
        }
    }
    // With no body coming, the reader must not read again after the head.
    MemoryByteSource silent("HTTP/1.1 302 Found\r\n\r\n", End::Stall);
    const Outcome outcome = runReader(silent);
    EXPECT_EQ(outcome.error, "HTTP/1.1 302 Found");
    EXPECT_EQ(silent.readCalls(), 1u);  // the head's block only: no read waits on a body that never comes
}

// What a reply may make the reader hold, with the product's limits: each at the
// limit and one past it. A reply past a limit is followed by a flood the reader
// must not read: it stops within one block of the point the limit is passed.
TEST(ReplyReader, LimitsAtAndPastEachBound)
{
    constexpr std::size_t kBlock = 16 * 1024;
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // A head of exactly `bytes` bytes (status line, filler headers, the empty line),
    // framing its body with Content-Length 0.
    auto headOfBytes = [&](std::size_t bytes) {
        std::string head = ok + "Content-Length: 0\r\n";
        while (head.size() + 2 < bytes) {
            const std::size_t room = bytes - 2 - head.size();
            const std::size_t line = std::min<std::size_t>(room, 8000);
            // "X: " + value + CRLF; a room of 1 to 5 bytes is folded into the line before.
            if (line < 6) {
                head.insert(head.size() - 2, std::string(line, 'v'));
                break;
            }
            head += "X: " + std::string(line - 5, 'v') + "\r\n";
        }
        return head + "\r\n";
    };
    auto headOfLines = [&](std::size_t lines) {  // status line + headers + empty line
        std::string head = ok + "Content-Length: 0\r\n";
        for (std::size_t i = 3; i < lines; ++i)
            head += "X: y\r\n";
        return head + "\r\n";
    };
    auto interims = [](std::size_t count) {
        std::string replies;
        for (std::size_t i = 0; i < count; ++i)
            replies += "HTTP/1.1 100 Continue\r\n\r\n";
        return replies + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    };
    auto counted = [&](std::uint64_t length) {
        return ok + "Content-Length: " + std::to_string(length) + "\r\n\r\n" + std::string(length, 'b');
    };
    // One chunk whose framing (its size line, the line after it, the last-chunk line)
    // and data count `total` bytes together.
    auto oneChunk = [&](std::size_t total) {
        for (std::size_t data = total - 20;; ++data) {
            std::ostringstream size;
            size << std::hex << data;
            if (size.str().size() + 2 + data + 2 + 3 == total)
                return ok + "Transfer-Encoding: chunked\r\n\r\n" + size.str() + "\r\n" + std::string(data, 'c') +
                       "\r\n0\r\n\r\n";
        }
    };
    auto trailers = [&](std::size_t count) {
        std::string reply = ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n";
        for (std::size_t i = 0; i < count; ++i)
            reply += "T: t\r\n";
        return reply + "\r\n";
    };
    const std::string notFound = "HTTP/1.1 404 Not Found\r\n";

    const struct {
        const char* label;
        std::string reply;
        End end;
        std::string error;  // empty: succeeds
        bool flood = true;  // a failure is followed by far more bytes
    } cases[] = {
        {"head of 256 lines", headOfLines(kMaxHeadLines), End::Stall, ""},
        {"head of 257 lines", headOfLines(kMaxHeadLines + 1), End::Stall, kMsgMaxHeaderLinesExceeded},
        {"head of 64 KiB", headOfBytes(kMaxHeadBytes), End::Stall, ""},
        {"head of 64 KiB + 1", headOfBytes(kMaxHeadBytes + 1), End::Stall, kMsgMaxHeaderSizeExceeded},
        {"16 interim replies", interims(kMaxInterimReplies), End::Stall, ""},
        {"17 interim replies", interims(kMaxInterimReplies + 1), End::Stall, kMsgMaxInterimRepliesExceeded},
        // Status line, one header, the empty line, the trailers and their empty line.
        {"trailers up to the head's line limit", trailers(kMaxHeadLines - 4), End::Stall, ""},
        {"trailers past the head's line limit", trailers(kMaxHeadLines - 3), End::Stall, kMsgMaxHeaderLinesExceeded},
        {"body of 1 MiB", counted(kMaxBodyLength), End::Stall, ""},
        {"body of 1 MiB + 1", counted(kMaxBodyLength + 1), End::Stall, kMsgMaxBodyLengthExceeded},
        {"body until close past 1 MiB", ok + "\r\n" + std::string(kMaxBodyLength + 1, 'u'), End::Close,
         kMsgMaxBodyLengthExceeded},
        {"chunked body of 1 MiB with its framing", oneChunk(kMaxBodyLength), End::Stall, ""},
        {"chunked body past 1 MiB with its framing", oneChunk(kMaxBodyLength + 1), End::Stall,
         kMsgMaxBodyLengthExceeded},
        {"one-byte chunks: 1 MiB of framing and data",
         ok + "Transfer-Encoding: chunked\r\n\r\n" +
             [] {
                 std::string chunks;
                 while (chunks.size() <= kMaxBodyLength)
                     chunks += "1;e\r\nc\r\n";
                 return chunks;
             }(),
         End::Stall, kMsgMaxBodyLengthExceeded},
        // A failure's body is read to its bound, then the status line, without waiting
        // for more; at the bound the reader still waits for the end.
        {"dropped body of 64 KiB then a stall", notFound + "\r\n" + std::string(kMaxDroppedBody, 'd'), End::Stall,
         kMsgReadTimedOut, false},
        {"dropped body past 64 KiB", notFound + "\r\n" + std::string(kMaxDroppedBody + 1, 'd'), End::Stall,
         "HTTP/1.1 404 Not Found"},
    };
    const std::string flood(4 * 1024 * 1024, 'z');
    for (const auto& c : cases) {
        for (const std::size_t perRead : {std::size_t{0}, std::size_t{5000}}) {
            SCOPED_TRACE(testing::Message() << c.label << ", per read " << perRead);
            MemoryByteSource source;
            source.chunk(c.reply);
            if (c.flood && !c.error.empty())
                source.chunk(flood);
            source.maxPerRead(perRead);
            c.end == End::Close ? source.endWithClose() : source.endWithStall();
            const Outcome outcome = runReader(source);
            if (c.error.empty()) {
                EXPECT_TRUE(outcome.ok) << outcome.error;
            } else {
                EXPECT_EQ(outcome.error, c.error);
                EXPECT_EQ(outcome.body.size(), 0u) << "the buffer stays untouched";
                EXPECT_LE(source.delivered(), c.reply.size() + kBlock) << "read on past the limit";
            }
        }
    }
}

// Abort is seen in every loop of the reader, even when bytes are always there: with
// every size limit out of the way, only the abort can end these replies.
TEST(ReplyReader, AbortEndsEveryLoopWithinOneBlock)
{
    constexpr std::size_t kAbortAt = 100 * 1000;
    std::string headers = "HTTP/1.1 200 OK\r\n";
    while (headers.size() < 4 * kAbortAt)
        headers += "X: y\r\n";
    std::string chunks = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    while (chunks.size() < 4 * kAbortAt)
        chunks += "1\r\nc\r\n";
    const struct {
        const char* label;
        std::string reply;
    } cases[] = {
        {"header lines", headers},
        {"interim replies",
         [] {
             std::string r;
             while (r.size() < 4 * kAbortAt)
                 r += "HTTP/1.1 100 Continue\r\n\r\n";
             return r;
         }()},
        {"body until close", "HTTP/1.1 200 OK\r\n\r\n" + std::string(4 * kAbortAt, 'b')},
        {"counted body", "HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n" + std::string(4 * kAbortAt, 'b')},
        {"chunked body", chunks},
        {"multipart body",
         "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n" + std::string(4 * kAbortAt, 'm')},
        {"dropped failure body", "HTTP/1.1 500 Oops\r\n\r\n" + std::string(4 * kAbortAt, 'd')},
    };
    ExchangeLimits unbounded = kShortLimits;
    unbounded.maxBody = unbounded.maxDroppedBody = UINT64_MAX;
    unbounded.maxHeadLines = unbounded.maxHeadBytes = unbounded.maxInterimReplies = SIZE_MAX;
    const std::string aborted = "Socket Error # 10004\r\nInterrupted system call.";
    for (const auto& c : cases) {
        for (const std::size_t perRead : {std::size_t{0}, std::size_t{7}}) {
            SCOPED_TRACE(testing::Message() << c.label << ", per read " << perRead);
            MemoryByteSource source;
            source.chunk(c.reply).maxPerRead(perRead).endWithStall();
            source.abortAfter(kAbortAt, ExchangeError(aborted));
            const Outcome outcome = runReader(source, unbounded);
            EXPECT_EQ(outcome.error, aborted);
            EXPECT_EQ(outcome.body, "");
            EXPECT_LE(source.delivered(), kAbortAt + 16 * 1024);
        }
    }
}

TEST(ReplyReader, SuccessBodyIsAppendedAfterExistingBytes)
{
    MemoryByteSource source("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", End::Stall);
    ResponseBuffer buffer;
    buffer.append("<");
    ReplyReader reader(source, kShortLimits);
    reader.read(buffer);
    EXPECT_EQ(buffer.bytes(), "<ok");
}

TEST(ReplyReader, FailureLeavesExistingBytesUntouched)
{
    MemoryByteSource source("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n5\r\nab", End::Close);
    ResponseBuffer buffer;
    buffer.append("<");
    ReplyReader reader(source, kShortLimits);
    EXPECT_THROW(reader.read(buffer), ExchangeError);
    EXPECT_EQ(buffer.bytes(), "<");
}

}  // namespace
}  // namespace korvanta
