// The token session without a window or a display: a table of key texts and replies, each
// run the way a window runs it (start at the click, the request's body over the
// in-memory connection, finish), and what each field shows then, with the token buttons'
// state during and after; then closing, clicks while busy, and the failure texts.

#include "TokenSession.h"

#include "ExchangeError.h"
#include "HttpClient.h"
#include "MemoryConnection.h"
#include "MessageText.h"
#include "ResponseBuffer.h"
#include "TestKeys.h"
#include "TokenReply.h"
#include "TokenRequestParts.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace korvanta {
namespace {

using test::kApiKey;
using test::kSecretKey;

// Never reached: the session's requests are not posted here but for one that was aborted,
// which fails before it connects. Their bodies go over the in-memory connection instead.
const std::string kUnusedEndpoint = "https://127.0.0.1:9/oauth/2.0/token";
const std::u16string kNoMapping = u"No mapping for the Unicode character exists in the target multi-byte code page";

using test::ok;
const std::string kTokenJson = test::tokenJson();

std::u16string utf16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

const std::u16string kToken = utf16(test::kAccessToken);

// One request's exchange as the product's client makes it, over a connection held in
// memory: the body the session's request holds is sent, the scripted reply read into a
// response buffer. What Post() threw, and the buffer the reply's text is read from.
class MemoryExchange {
public:
    explicit MemoryExchange(const std::string& reply) { connector_.reply(test::MemoryByteSource(reply)); }
    explicit MemoryExchange(const ExchangeError& connectFailure) { connector_.failConnectsWith(connectFailure); }

    std::exception_ptr post(const TokenRequest& request)
    {
        HttpClient client(connector_);
        try {
            client.Post("https://localhost/oauth/2.0/token", TokenRequestParts::body(request), response_);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    std::u16string replyText() const { return response_.DataString(); }
    // What the endpoint received, empty when nothing reached it.
    std::string received() const { return connector_.connections().empty() ? "" : connector_.connections()[0].request; }

private:
    test::MemoryConnector connector_;
    ResponseBuffer response_;
};

// What the three fields and the token buttons show, as the user sees them.
struct Shown {
    std::optional<std::u16string> replyBox;  // nullopt: what it showed before; else its text, each line ending in LF
    std::optional<std::u16string> token;     // nullopt: the earlier token
    std::optional<std::u16string> message;   // the message box's text, nullopt: no box
};

bool operator==(const Shown& a, const Shown& b)
{
    return a.replyBox == b.replyBox && a.token == b.token && a.message == b.message;
}

void PrintTo(const Shown& s, std::ostream* os)
{
    const auto text = [](const std::optional<std::u16string>& t) {
        if (!t)
            return std::string("(kept)");
        std::string out = "\"";
        for (const char16_t unit : *t)
            out += unit < 0x80 ? std::string(1, static_cast<char>(unit)) : "\\u" + std::to_string(unit);
        return out + "\"";
    };
    *os << "{replyBox " << text(s.replyBox) << ", token " << text(s.token) << ", message " << text(s.message) << "}";
}

// The reply box as a window fills it from the view: each addition a line of its own.
std::optional<std::u16string> replyBoxOf(const TokenView& view)
{
    switch (view.replyBox) {
    case TokenView::ReplyBox::Unchanged:
        return std::nullopt;
    case TokenView::ReplyBox::Cleared:
        return u"";
    case TokenView::ReplyBox::Reply:
        return view.reply + u"\n" + (view.noTokenLine ? u"无法获取token\n" : u"");
    }
    return std::nullopt;
}

struct Row {
    const char* label;
    std::u16string apiKey;
    std::u16string secretKey;
    Extraction extraction;
    std::string reply;           // the raw HTTP reply
    const char* connectFailure;  // instead of a reply: the connection fails with this text
    Shown shown;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.label;
}

class SessionTable : public testing::TestWithParam<Row> { };

TEST_P(SessionTable, FieldsAndButtonsShowWhatTheKeysAndTheReplyDictate)
{
    const Row& row = GetParam();
    TokenSession session(requestsTo(kUnusedEndpoint));
    ASSERT_TRUE(session.tokenButtonsEnabled());

    const TokenSession::Start start = session.start(row.apiKey, row.secretKey, row.extraction);

    if (const auto* message = std::get_if<TokenSession::Message>(&start)) {
        // Refused at the click: the box alone, nothing made, the buttons never disabled.
        EXPECT_EQ((Shown{std::nullopt, std::nullopt, message->text}), row.shown);
        EXPECT_FALSE(session.busy());
        EXPECT_TRUE(session.tokenButtonsEnabled());
        return;
    }
    const auto* started = std::get_if<TokenSession::Started>(&start);
    ASSERT_NE(started, nullptr) << "an idle session neither started nor refused";
    ASSERT_NE(started->request, nullptr);
    EXPECT_TRUE(session.busy());
    EXPECT_FALSE(session.tokenButtonsEnabled()) << "both token buttons are disabled while the request runs";

    MemoryExchange exchange =
        row.connectFailure ? MemoryExchange(ExchangeError(row.connectFailure)) : MemoryExchange(row.reply);
    const std::exception_ptr failure = exchange.post(*started->request);
    if (!row.connectFailure) {
        // The request carries the keys as they were at the click.
        const std::string sent = exchange.received();
        EXPECT_NE(sent.find(std::string("\r\n\r\n") + test::bytes::kApiKey + "\r\n"), std::string::npos);
        EXPECT_NE(sent.find(std::string("\r\n\r\n") + test::bytes::kSecretKey + "\r\n"), std::string::npos);
    }

    int shownCount = 0;
    session.finish(
        *started->request, failure, [&exchange] { return exchange.replyText(); },
        [&](const TokenView& view) {
            ++shownCount;
            EXPECT_EQ((Shown{replyBoxOf(view), view.token, view.message}), row.shown);
            // Still disabled while the outcome is shown (a box waits for the user there), and
            // a click that slipped through starts nothing.
            EXPECT_FALSE(session.tokenButtonsEnabled());
            EXPECT_TRUE(std::holds_alternative<TokenSession::Busy>(session.start(kApiKey, kSecretKey, row.extraction)));
        });
    EXPECT_EQ(shownCount, 1);
    EXPECT_FALSE(session.busy());
    EXPECT_TRUE(session.tokenButtonsEnabled()) << "enabled again once the outcome is shown";
}

const std::u16string kJson = utf16(kTokenJson);
constexpr Extraction kScan = kButton6Extraction;
constexpr Extraction kPattern = kButton7Extraction;

INSTANTIATE_TEST_SUITE_P(
    Rows, SessionTable,
    testing::Values(
        // The empty-key checks, the API key first.
        Row{"api_key_empty", u"", kSecretKey, kScan, ok(kTokenJson), nullptr, {{}, {}, u"请填写ApiKey."}},
        Row{"secret_key_empty", kApiKey, u"", kScan, ok(kTokenJson), nullptr, {{}, {}, u"请填写SecretKey."}},
        Row{"both_empty_api_key_reported", u"", u"", kScan, ok(kTokenJson), nullptr, {{}, {}, u"请填写ApiKey."}},
        Row{"pattern_button_both_empty", u"", u"", kPattern, ok(kTokenJson), nullptr, {{}, {}, u"请填写ApiKey."}},
        Row{"pattern_button_secret_key_empty",
            kApiKey,
            u"",
            kPattern,
            ok(kTokenJson),
            nullptr,
            {{}, {}, u"请填写SecretKey."}},
        // A token reply, by each extraction.
        Row{"scan_token_reply", kApiKey, kSecretKey, kScan, ok(kTokenJson), nullptr, {kJson + u"\n", kToken, {}}},
        Row{"pattern_token_reply", kApiKey, kSecretKey, kPattern, ok(kTokenJson), nullptr, {kJson + u"\n", kToken, {}}},
        // A reply without a token: the scan adds a line, the pattern opens a box; the token is kept.
        Row{"scan_no_token_adds_a_line",
            kApiKey,
            kSecretKey,
            kScan,
            ok(R"({"error":"invalid_client","error_description":"unknown client id"})"),
            nullptr,
            {u"{\"error\":\"invalid_client\",\"error_description\":\"unknown client id\"}\n无法获取token\n", {}, {}}},
        Row{"scan_empty_body_still_a_line_of_its_own",
            kApiKey,
            kSecretKey,
            kScan,
            ok(""),
            nullptr,
            {u"\n无法获取token\n", {}, {}}},
        Row{"pattern_no_token_opens_a_box",
            kApiKey,
            kSecretKey,
            kPattern,
            ok(R"({"access_token": "tok"})"),
            nullptr,
            {u"{\"access_token\": \"tok\"}\n", {}, u"Cannot get token!"}},
        // Where the extractions differ: the scan finds the key in running text, the pattern
        // needs the exact pair; each may find an empty token, which replaces the earlier one.
        Row{"scan_key_in_text_sets_an_empty_token",
            kApiKey,
            kSecretKey,
            kScan,
            ok(R"({"error_description":"bad access_token"})"),
            nullptr,
            {u"{\"error_description\":\"bad access_token\"}\n", u"", {}}},
        Row{"scan_space_after_colon_found",
            kApiKey,
            kSecretKey,
            kScan,
            ok(R"({"access_token": "tok"})"),
            nullptr,
            {u"{\"access_token\": \"tok\"}\n", u"tok", {}}},
        Row{"pattern_empty_value_sets_an_empty_token",
            kApiKey,
            kSecretKey,
            kPattern,
            ok(R"({"access_token":""})"),
            nullptr,
            {u"{\"access_token\":\"\"}\n", u"", {}}},
        // A byte-order mark is the reply's first character, shown like any other.
        Row{"bom_reaches_the_reply_box",
            kApiKey,
            kSecretKey,
            kScan,
            ok("\xEF\xBB\xBF{\"access_token\":\"t\"}"),
            nullptr,
            {u"\uFEFF{\"access_token\":\"t\"}\n", u"t", {}}},
        // Lines and characters beyond ASCII arrive as the reply has them.
        Row{"reply_lines_and_cjk_as_sent",
            kApiKey,
            kSecretKey,
            kScan,
            ok("{\r\n\"access_token\":\"t1\",\r\n\"x\":\"\xE4\xBD\xA0\"\r\n}"),
            nullptr,
            {u"{\r\n\"access_token\":\"t1\",\r\n\"x\":\"你\"\r\n}\n", u"t1", {}}},
        // Not valid UTF-8: the reply box emptied, the token kept, the decoding's failure in a box.
        Row{"scan_not_utf8_clears_the_reply_box",
            kApiKey,
            kSecretKey,
            kScan,
            ok("{\"access_token\":\"\xFF\"}"),
            nullptr,
            {u"", {}, kNoMapping}},
        Row{"pattern_not_utf8_clears_the_reply_box",
            kApiKey,
            kSecretKey,
            kPattern,
            ok("\xC3\x28"),
            nullptr,
            {u"", {}, kNoMapping}},
        // The exchange fails: its text verbatim, line break and all; nothing else changes.
        Row{"failure_status_touches_nothing",
            kApiKey,
            kSecretKey,
            kScan,
            "HTTP/1.1 400 Bad Request\r\nContent-Length: 22\r\n\r\n{\"access_token\":\"no\"}\n",
            nullptr,
            {{}, {}, u"HTTP/1.1 400 Bad Request"}},
        Row{"refused_connection_text_verbatim",
            kApiKey,
            kSecretKey,
            kPattern,
            "",
            "Socket Error # 10061\r\nConnection refused.",
            {{}, {}, u"Socket Error # 10061\r\nConnection refused."}},
        // A system's error text in a locale that is not UTF-8: shown, its stray byte replaced.
        Row{"failure_text_not_utf8_still_shown",
            kApiKey,
            kSecretKey,
            kScan,
            "",
            "Socket Error # 10060\r\n\xE8\xBF\x9E\xFF",
            {{}, {}, u"Socket Error # 10060\r\n连\uFFFD"}}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.label); });

// ---------------------------------------------------------------------------------------
// Closing, and clicks that must start nothing.

// Counts the requests made, each to the unused endpoint.
struct CountingMaker {
    int made = 0;
    TokenSession::RequestMaker maker()
    {
        return [this](std::u16string_view apiKey, std::u16string_view secretKey) {
            ++made;
            return requestsTo(kUnusedEndpoint)(apiKey, secretKey);
        };
    }
};

TEST(SessionClosing, AbortsTheRequestAtOnceAndShowsNothingForIt)
{
    TokenSession session(requestsTo(kUnusedEndpoint));
    const auto start = session.start(kApiKey, kSecretKey, kScan);
    ASSERT_TRUE(std::holds_alternative<TokenSession::Started>(start));
    const std::shared_ptr<TokenRequest> request = std::get<TokenSession::Started>(start).request;

    session.close();

    EXPECT_FALSE(session.busy());
    EXPECT_TRUE(session.tokenButtonsEnabled());
    // Aborted: its Post() (still to run on the window's thread) fails at once, as aborted,
    // before it connects.
    try {
        request->Post();
        ADD_FAILURE() << "an aborted request was posted";
    } catch (const ExchangeError& error) {
        EXPECT_STREQ(error.what(), "Socket Error # 10004\r\nInterrupted system call.");
    }
    // The outcome that still arrives is dropped, whatever it is.
    bool shown = false;
    session.finish(*request, nullptr, [&shown](const TokenView&) { shown = true; });
    session.finish(*request, std::make_exception_ptr(ExchangeError("Read timed out.")),
                   [&shown](const TokenView&) { shown = true; });
    EXPECT_FALSE(shown);
    EXPECT_TRUE(session.tokenButtonsEnabled());
}

TEST(SessionClosing, ALateOutcomeDoesNotEndTheNextRequest)
{
    TokenSession session(requestsTo(kUnusedEndpoint));
    const auto first = std::get<TokenSession::Started>(session.start(kApiKey, kSecretKey, kScan)).request;
    session.close();
    const auto second = std::get<TokenSession::Started>(session.start(kApiKey, kSecretKey, kPattern)).request;
    ASSERT_NE(first, second);

    std::vector<std::u16string> messages;
    const auto show = [&messages](const TokenView& view) { messages.push_back(view.message.value_or(u"")); };
    session.finish(*first, std::make_exception_ptr(ExchangeError("first")), show);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(session.busy()) << "the second request still runs";

    session.finish(*second, std::make_exception_ptr(ExchangeError("second")), show);
    EXPECT_EQ(messages, std::vector<std::u16string>{u"second"});
    EXPECT_FALSE(session.busy());
}

TEST(SessionClosing, NothingRunningIsNothingToClose)
{
    TokenSession session(requestsTo(kUnusedEndpoint));
    session.close();
    EXPECT_TRUE(session.tokenButtonsEnabled());
    EXPECT_TRUE(std::holds_alternative<TokenSession::Started>(session.start(kApiKey, kSecretKey, kScan)));
}

TEST(SessionClosing, WhileTheOutcomeIsShownThereIsNothingToAbort)
{
    TokenSession session(requestsTo(kUnusedEndpoint));
    const auto request = std::get<TokenSession::Started>(session.start(kApiKey, kSecretKey, kPattern)).request;
    bool shown = false;
    session.finish(*request, std::make_exception_ptr(ExchangeError("HTTP/1.1 503 Service Unavailable")),
                   [&](const TokenView& view) {
                       session.close();  // the window closes while its box is open
                       EXPECT_TRUE(session.busy());
                       EXPECT_EQ(view.message, u"HTTP/1.1 503 Service Unavailable");
                       shown = true;
                   });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(session.busy());
}

TEST(SessionStart, AClickWhileARequestRunsStartsNothing)
{
    CountingMaker counting;
    TokenSession session(counting.maker());
    ASSERT_TRUE(std::holds_alternative<TokenSession::Started>(session.start(kApiKey, kSecretKey, kScan)));
    // Either button, even with a key emptied meanwhile: no message, no second request.
    EXPECT_TRUE(std::holds_alternative<TokenSession::Busy>(session.start(kApiKey, kSecretKey, kScan)));
    EXPECT_TRUE(std::holds_alternative<TokenSession::Busy>(session.start(u"", kSecretKey, kPattern)));
    EXPECT_EQ(counting.made, 1);
    EXPECT_FALSE(session.tokenButtonsEnabled());
}

TEST(SessionStart, EmptyKeysMakeNoRequest)
{
    CountingMaker counting;
    TokenSession session(counting.maker());
    session.start(u"", kSecretKey, kScan);
    session.start(kApiKey, u"", kPattern);
    EXPECT_EQ(counting.made, 0);
    // Keys of spaces are not empty: they are sent as typed.
    EXPECT_TRUE(std::holds_alternative<TokenSession::Started>(session.start(u" ", u"  ", kScan)));
    EXPECT_EQ(counting.made, 1);
}

TEST(SessionStart, ARequestThatCannotBeMadeIsAMessage)
{
    TokenSession session([](std::u16string_view, std::u16string_view) -> std::unique_ptr<TokenRequest> {
        throw std::runtime_error("Could not load SSL library.");
    });
    const auto start = session.start(kApiKey, kSecretKey, kScan);
    ASSERT_TRUE(std::holds_alternative<TokenSession::Message>(start));
    EXPECT_EQ(std::get<TokenSession::Message>(start).text, u"Could not load SSL library.");
    EXPECT_TRUE(session.tokenButtonsEnabled());
}

// ---------------------------------------------------------------------------------------
// Failure texts as the message box shows them: every byte that starts no well-formed
// sequence is one U+FFFD, and the decoding goes on with the next byte.

TEST(MessageText, DecodesWhatIsWellFormedAndReplacesEachStrayByte)
{
    const struct {
        const char* label;
        std::string bytes;
        std::u16string text;
    } rows[] = {
        {"ascii_with_crlf", "Socket Error # 10061\r\nConnection refused.",
         u"Socket Error # 10061\r\nConnection refused."},
        {"two_and_three_bytes", "\xC3\xA9\xE8\xBF\x9E", u"é连"},
        {"four_bytes_as_a_surrogate_pair", "\xF0\x9F\x94\x91", u"\U0001F511"},
        {"bom_kept", "\xEF\xBB\xBFx", u"\uFEFFx"},
        {"stray_continuation", "a\x80z", u"a\uFFFDz"},
        {"cut_off_at_the_end", "a\xE8\xBF", u"a\uFFFD\uFFFD"},
        {"cut_off_before_ascii", "\xE8\xBF!", u"\uFFFD\uFFFD!"},
        {"overlong", "\xC0\xAF\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond_10ffff", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"highest_code_point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"f5_to_ff", "\xF5\xFF", u"\uFFFD\uFFFD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(messageText(row.bytes), row.text);
    }
}

}  // namespace
}  // namespace korvanta
