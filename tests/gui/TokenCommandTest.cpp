// The two token buttons end to end: the real window, the real exchange, and the
// loopback TLS peer playing the endpoint. What lands in Memo1 and Edit_token, which
// boxes appear, the buttons while a request runs, and closing the window meanwhile.

#include "GuiSupport.h"
#include "KorvantaIdentity.h"
#include "Limits.h"
#include "LoopbackPort.h"
#include "LoopbackTlsPeer.h"
#include "ReplyDisplay.h"
#include "TestKeys.h"
#include "TokenReply.h"

#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <optional>
#include <string>

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;
using After = PeerBehaviour::After;

using bytes::kApiKey;
using bytes::kSecretKey;
constexpr char kEarlierReply[] = "earlier reply";
constexpr char kEarlierToken[] = "earlier token";
constexpr char kNoMapping[] = "No mapping for the Unicode character exists in the target multi-byte code page";

const std::string kTokenJson = tokenJson();

class TokenCommand : public FormTest {
protected:
    void SetUp() override { }  // each test makes its window for its own peer

    void fillKeys()
    {
        widget<QLineEdit>("Edit_ApiKey")->setText(QString::fromLatin1(kApiKey));
        widget<QLineEdit>("Edit_SecretKey")->setText(QString::fromLatin1(kSecretKey));
        widget<QPlainTextEdit>("Memo1")->setPlainText(QString::fromLatin1(kEarlierReply));
        widget<QLineEdit>("Edit_token")->setText(QString::fromLatin1(kEarlierToken));
    }
    // Clicks and waits until the click's outcome has been shown and its request released.
    bool clickAndFinish(const char* button)
    {
        click(button);
        return waitUntil([this] { return !form->tokenRequestRunning(); });
    }
    QString memo() const { return widget<QPlainTextEdit>("Memo1")->toPlainText(); }
    QString token() const { return widget<QLineEdit>("Edit_token")->text(); }
};

// ---------------------------------------------------------------------------------------
// Replies and what each button makes of them.

struct ReplyCase {
    const char* label;
    const char* button;
    std::string reply;             // the raw HTTP reply
    QString memo;                  // Memo1 afterwards: each added line ends with a break (LF)
    std::optional<QString> token;  // Edit_token afterwards; nullopt: the earlier token kept
    QStringList boxes;
    QString announced;  // what a screen reader is told; empty: nothing (a box speaks for itself)
};

void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.label;
}

class TokenReplyTest : public TokenCommand, public testing::WithParamInterface<ReplyCase> { };

TEST_P(TokenReplyTest, FillsDisplayAndTokenAsTheReplyDictates)
{
    const ReplyCase& c = GetParam();
    LoopbackTlsPeer peer(PeerBehaviour::reply(c.reply));
    makeForm(peer.url());
    fillKeys();
    ModalCatcher catcher;

    ASSERT_TRUE(clickAndFinish(c.button));

    EXPECT_EQ(memo(), c.memo);
    EXPECT_EQ(token(), c.token.value_or(QString::fromLatin1(kEarlierToken)));
    // What the request announced, before the copy below announces its own.
    auto* announcer = widget<QWidget>("Announcer");
    ASSERT_NE(announcer, nullptr);
    EXPECT_EQ(announcer->accessibleName(), c.announced);
    EXPECT_EQ(announcer->isVisible(), !c.announced.isEmpty());
    if (c.token) {
        // A new token shows from its first character, like a text set into a native edit:
        // the caret at 0 and the field scrolled to its start (the 70-character token is
        // wider than the field). Copying still takes all of it.
        auto* field = widget<QLineEdit>("Edit_token");
        EXPECT_EQ(field->cursorPosition(), 0);
        const QRect caret = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        EXPECT_LE(caret.left(), field->contentsRect().left() + 4) << caret.left();
        if (!c.token->isEmpty()) {
            click("Button5");
            EXPECT_EQ(QGuiApplication::clipboard()->text(), *c.token);
        }
    }
    EXPECT_EQ(catcher.texts(), c.boxes);
    for (const ShownBox& box : catcher.boxes()) {
        EXPECT_EQ(box.title, QStringLiteral(KORVANTA_SOFT_TITLE));
        EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    }
    EXPECT_TRUE(widget<QPushButton>("Button6")->isEnabled());
    EXPECT_TRUE(widget<QPushButton>("Button7")->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // One request, carrying the keys as typed.
    ASSERT_EQ(peer.connectionCount(), 1);
    const std::string request = peer.requests().front();
    EXPECT_NE(request.find("name=\"client_id\""), std::string::npos);
    EXPECT_NE(request.find(std::string("\r\n\r\n") + kApiKey + "\r\n"), std::string::npos);
    EXPECT_NE(request.find(std::string("\r\n\r\n") + kSecretKey + "\r\n"), std::string::npos);
}

const QString kEarlier = QString::fromLatin1(kEarlierReply);
const QString kGotToken = QStringLiteral("已获取Token");
const QString kNoToken = QStringLiteral("无法获取token");  // also for an empty token

const QString kJsonLine = QString::fromStdString(kTokenJson) + QLatin1Char('\n');
const std::string kLongestLine(korvanta::kMaxBodyLength, 'x');

INSTANTIATE_TEST_SUITE_P(
    Replies, TokenReplyTest,
    testing::Values(
        // Button6: positional scan.
        ReplyCase{
            "scan_finds_token", "Button6", ok(kTokenJson), kJsonLine, QString::fromLatin1(kAccessToken), {}, kGotToken},
        ReplyCase{"scan_no_key_adds_line_keeps_token",
                  "Button6",
                  ok(R"({"error":"invalid_client","error_description":"unknown client id"})"),
                  QStringLiteral(R"({"error":"invalid_client","error_description":"unknown client id"})"
                                 "\n无法获取token\n"),
                  std::nullopt,
                  {},
                  kNoToken},
        ReplyCase{"scan_key_in_text_sets_empty_token",
                  "Button6",
                  ok(R"({"error_description":"bad access_token"})"),
                  QStringLiteral(R"({"error_description":"bad access_token"})"
                                 "\n"),
                  QString(),
                  {},
                  kNoToken},
        ReplyCase{"scan_space_after_colon_still_found",
                  "Button6",
                  ok(R"({"access_token": "tok"})"),
                  QStringLiteral(R"({"access_token": "tok"})"
                                 "\n"),
                  QStringLiteral("tok"),
                  {},
                  kGotToken},
        ReplyCase{"scan_reply_lines_show_as_lines",
                  "Button6",
                  ok("{\r\n\"access_token\":\"t1\",\r\n\"x\":\"\xE4\xBD\xA0\"\r\n}"),
                  QStringLiteral("{\n\"access_token\":\"t1\",\n\"x\":\"你\"\n}\n"),
                  QStringLiteral("t1"),
                  {},
                  kGotToken},
        ReplyCase{"scan_not_utf8_clears_display_keeps_token",
                  "Button6",
                  ok("{\"access_token\":\"\xFF\"}"),
                  QString(),
                  std::nullopt,
                  {QString::fromLatin1(kNoMapping)},
                  {}},
        ReplyCase{"scan_failure_status_touches_nothing",
                  "Button6",
                  "HTTP/1.1 400 Bad Request\r\nContent-Length: 22\r\n\r\n{\"access_token\":\"no\"}\n",
                  kEarlier,
                  std::nullopt,
                  {QStringLiteral("HTTP/1.1 400 Bad Request")},
                  {}},
        // A byte-order mark is the reply's first character, shown like any other.
        ReplyCase{"scan_bom_reaches_the_display",
                  "Button6",
                  ok("\xEF\xBB\xBF{\"access_token\":\"t\"}"),
                  QString(QChar(0xFEFF)) + QStringLiteral(R"({"access_token":"t"})"
                                                          "\n"),
                  QStringLiteral("t"),
                  {},
                  kGotToken},
        // An empty reply is still an addition of its own: the message goes on the line below.
        ReplyCase{
            "scan_empty_body", "Button6", ok(""), QStringLiteral("\n无法获取token\n"), std::nullopt, {}, kNoToken},
        // The longest success body there is, one line with nowhere to break it at a word:
        // shown whole, the message below it.
        ReplyCase{"scan_longest_body_one_unbreakable_line",
                  "Button6",
                  ok(kLongestLine),
                  QString::fromLatin1(kLongestLine) + QStringLiteral("\n无法获取token\n"),
                  std::nullopt,
                  {},
                  kNoToken},
        // Button7: pattern.
        ReplyCase{"pattern_finds_token",
                  "Button7",
                  ok(kTokenJson),
                  kJsonLine,
                  QString::fromLatin1(kAccessToken),
                  {},
                  kGotToken},
        ReplyCase{"pattern_space_after_colon_not_found",
                  "Button7",
                  ok(R"({"access_token": "tok"})"),
                  QStringLiteral(R"({"access_token": "tok"})"
                                 "\n"),
                  std::nullopt,
                  {QStringLiteral("Cannot get token!")},
                  {}},
        ReplyCase{"pattern_empty_value_sets_empty_token",
                  "Button7",
                  ok(R"({"access_token":""})"),
                  QStringLiteral(R"({"access_token":""})"
                                 "\n"),
                  QString(),
                  {},
                  kNoToken},
        ReplyCase{"pattern_not_utf8_clears_display_keeps_token",
                  "Button7",
                  ok("\xC3\x28"),
                  QString(),
                  std::nullopt,
                  {QString::fromLatin1(kNoMapping)},
                  {}},
        ReplyCase{"pattern_failure_status_touches_nothing",
                  "Button7",
                  "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n",
                  kEarlier,
                  std::nullopt,
                  {QStringLiteral("HTTP/1.1 503 Service Unavailable")},
                  {}}),
    [](const testing::TestParamInfo<ReplyCase>& row) { return std::string(row.param.label); });

// Word wrap of a stretch with no break opportunity looks for its end again on every line,
// so its work grows with the square of the stretch (a minute and more for a 1 MiB line).
// Such a reply wraps anywhere; every other keeps the word wrap a reply has always had. The
// rows run in order on the one Memo1, so the last shows an ordinary reply after such a one.
TEST_F(TokenCommand, OnlyAStretchTooLongForWordWrapMakesTheReplyWrapAnywhere)
{
    makeForm();
    auto* memo = widget<QPlainTextEdit>("Memo1");
    const auto words = QPlainTextEdit().wordWrapMode();
    ASSERT_EQ(memo->wordWrapMode(), words);
    const auto repeated = [](const QString& piece, qsizetype units) {
        QString text;
        while (text.size() < units)
            text += piece;
        return text.left(units);
    };
    const QString token = QString::fromStdString(kTokenJson);
    const qsizetype bound = korvanta::kLongestRunWrappedAtWords;
    const auto mebibyte = static_cast<qsizetype>(korvanta::kMaxBodyLength);
    const struct {
        const char* label;
        QString reply;
        QTextOption::WrapMode wrap;
    } rows[] = {
        {"token_reply", token, words},
        {"longest_body_in_lines", repeated(token + QLatin1Char('\n'), mebibyte), words},
        {"longest_body_one_line_of_words", repeated(token, mebibyte), words},
        {"longest_body_one_line_of_ideographs", repeated(QStringLiteral("你好"), mebibyte / 3), words},
        {"stretch_at_the_bound", QString(bound, QLatin1Char('x')), words},
        {"stretch_past_the_bound", QString(bound + 1, QLatin1Char('x')), QTextOption::WrapAnywhere},
        {"long_value_in_json",
         QStringLiteral(R"({"access_token":")") + QString(bound * 2, QLatin1Char('A')) + QStringLiteral(R"("})"),
         QTextOption::WrapAnywhere},
        {"longest_body_one_stretch", QString(mebibyte, QLatin1Char('x')), QTextOption::WrapAnywhere},
        {"token_reply_again", token, words},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        korvanta::showReply(*memo, row.reply);
        // Stops at the first wrong wrap, before a 1 MiB stretch is laid out at words.
        ASSERT_EQ(memo->wordWrapMode(), row.wrap);
        EXPECT_TRUE(memo->toPlainText() == row.reply + QLatin1Char('\n'));  // whole; too long to print
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }
}

// ---------------------------------------------------------------------------------------
// Failures of the exchange itself reach the box verbatim, line break and all.

TEST_F(TokenCommand, RefusedConnectionShowsTheSocketErrorVerbatim)
{
    // A port that is bound but has no listener: connecting is refused.
    LoopbackPort refusing;
    makeForm(refusing.url("127.0.0.1"));
    fillKeys();
    ModalCatcher catcher;

    ASSERT_TRUE(clickAndFinish("Button6"));

    EXPECT_EQ(catcher.texts(), QStringList{QStringLiteral("Socket Error # 10061\r\nConnection refused.")});
    EXPECT_EQ(memo(), kEarlier);
    EXPECT_EQ(token(), QString::fromLatin1(kEarlierToken));
}

TEST_F(TokenCommand, UntrustedEndpointShowsTheTlsFailure)
{
    LoopbackTlsPeer peer(PeerBehaviour::withCertificate(PeerCertificate::UntrustedCa, ok(kTokenJson)));
    makeForm(peer.url());
    fillKeys();
    ModalCatcher catcher;

    ASSERT_TRUE(clickAndFinish("Button6"));

    ASSERT_EQ(catcher.boxes().size(), 1u);
    EXPECT_TRUE(catcher.texts().front().startsWith(QStringLiteral("Error connecting with SSL.\r\n")))
        << catcher.texts().front().toStdString();
    EXPECT_EQ(token(), QString::fromLatin1(kEarlierToken));
}

// ---------------------------------------------------------------------------------------
// Clicks in a row, and the window while a request runs.

TEST_F(TokenCommand, SecondClickReplacesTheDisplayInsteadOfAddingToIt)
{
    LoopbackTlsPeer peer(PeerBehaviour::reply(ok(kTokenJson)));
    makeForm(peer.url());
    fillKeys();
    ModalCatcher catcher;

    ASSERT_TRUE(clickAndFinish("Button6"));
    widget<QLineEdit>("Edit_token")->setText(QStringLiteral("changed in between"));
    ASSERT_TRUE(clickAndFinish("Button6"));

    EXPECT_EQ(memo(), kJsonLine);
    EXPECT_EQ(token(), QString::fromLatin1(kAccessToken));
    EXPECT_EQ(peer.connectionCount(), 2);
    EXPECT_TRUE(catcher.boxes().empty());
}

TEST_F(TokenCommand, KeysAreReadAtTheClick)
{
    LoopbackTlsPeer peer(PeerBehaviour::reply(ok(kTokenJson)));
    makeForm(peer.url());
    fillKeys();
    ModalCatcher catcher;
    ASSERT_TRUE(clickAndFinish("Button6"));
    widget<QLineEdit>("Edit_ApiKey")->setText(QStringLiteral("  spaces are sent as typed  "));
    ASSERT_TRUE(clickAndFinish("Button6"));

    ASSERT_EQ(peer.connectionCount(), 2);
    EXPECT_NE(peer.requests()[0].find(kApiKey), std::string::npos);
    // Inner spaces as they are; the last one, at the end of its line, as "=20".
    EXPECT_NE(peer.requests()[1].find("\r\n\r\n  spaces are sent as typed =20\r\n"), std::string::npos);
}

TEST_F(TokenCommand, ButtonsAreDisabledWithAWaitCursorWhileTheRequestRuns)
{
    PeerBehaviour held = PeerBehaviour::reply(ok(kTokenJson));
    held.holdReplyUntilReleased = true;
    LoopbackTlsPeer peer(held);
    makeForm(peer.url());
    fillKeys();
    ModalCatcher catcher;

    click("Button6");
    ASSERT_TRUE(peer.waitForRequest(0, 20s));
    QTest::qWait(20);  // the window goes on handling events meanwhile

    auto* button6 = widget<QPushButton>("Button6");
    auto* button7 = widget<QPushButton>("Button7");
    EXPECT_TRUE(form->tokenRequestRunning());
    EXPECT_FALSE(button6->isEnabled());
    EXPECT_FALSE(button7->isEnabled());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(memo(), kEarlier);  // nothing shown before the reply is there
    // A screen reader is told the request runs; the outcome replaces that once it is in.
    auto* announcer = widget<QWidget>("Announcer");
    ASSERT_NE(announcer, nullptr);
    EXPECT_EQ(announcer->accessibleName(), QStringLiteral("正在获取Token…"));
    EXPECT_TRUE(announcer->isVisible());

    // No second request can start meanwhile, by mouse or by signal.
    click("Button6");
    button7->click();
    QTest::qWait(20);
    EXPECT_EQ(peer.connectionCount(), 1);

    peer.release();
    ASSERT_TRUE(waitUntil([this] { return !form->tokenRequestRunning(); }));
    EXPECT_TRUE(button6->isEnabled());
    EXPECT_TRUE(button7->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(token(), QString::fromLatin1(kAccessToken));
    EXPECT_EQ(announcer->accessibleName(), QStringLiteral("已获取Token"));
    EXPECT_EQ(QApplication::focusWidget(), button6);  // the focus the disabling took comes back
    EXPECT_TRUE(catcher.boxes().empty());
    EXPECT_EQ(peer.connectionCount(), 1);
}

// Starting the request must not hand the focus to a key field: the secret key field is
// next in the tab order, and disabling the focused button used to move the focus there
// with all of its text selected, so the next key typed replaced the secret key unseen.
enum class Start { SpaceOnFocusedButton, EnterOnFocusedButton, MouseClick };

class KeysWhileRunningTest : public TokenCommand, public testing::WithParamInterface<Start> { };

TEST_P(KeysWhileRunningTest, ReachNoFieldAndTheFocusComesBack)
{
    PeerBehaviour held = PeerBehaviour::reply(ok(kTokenJson));
    held.holdReplyUntilReleased = true;
    LoopbackTlsPeer peer(held);
    makeForm(peer.url());
    fillKeys();
    ModalCatcher catcher;
    auto* button6 = widget<QPushButton>("Button6");
    QWindow* window = form->windowHandle();

    switch (GetParam()) {
    case Start::SpaceOnFocusedButton:
        button6->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        break;
    case Start::EnterOnFocusedButton:
        button6->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Return);
        break;
    case Start::MouseClick:
        click("Button6");
        break;
    }
    ASSERT_TRUE(peer.waitForRequest(0, 20s));
    ASSERT_TRUE(form->tokenRequestRunning());

    // Whatever the user types meanwhile, as the keyboard delivers it.
    for (Qt::Key key :
         {Qt::Key_Space, Qt::Key_X, Qt::Key_7, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Space})
        QTest::keyClick(window, key);
    QWidget* focusedMeanwhile = QApplication::focusWidget();
    EXPECT_FALSE(qobject_cast<QLineEdit*>(focusedMeanwhile) || qobject_cast<QPlainTextEdit*>(focusedMeanwhile))
        << focusedMeanwhile->objectName().toStdString();

    peer.release();
    ASSERT_TRUE(waitUntil([this] { return !form->tokenRequestRunning(); }));
    EXPECT_EQ(widget<QLineEdit>("Edit_ApiKey")->text(), QString::fromLatin1(kApiKey));
    EXPECT_EQ(widget<QLineEdit>("Edit_SecretKey")->text(), QString::fromLatin1(kSecretKey));
    EXPECT_EQ(memo(), kJsonLine);
    EXPECT_EQ(token(), QString::fromLatin1(kAccessToken));
    EXPECT_EQ(QApplication::focusWidget(), button6);
    EXPECT_TRUE(catcher.boxes().empty()) << catcher.texts().join(" | ").toStdString();
    // Only the one request went out, with the secret key as it was typed.
    ASSERT_EQ(peer.connectionCount(), 1);
    EXPECT_NE(peer.requests().front().find(std::string("\r\n\r\n") + kSecretKey + "\r\n"), std::string::npos);
}

const char* startName(Start way)
{
    switch (way) {
    case Start::SpaceOnFocusedButton:
        return "space_on_focused_button";
    case Start::EnterOnFocusedButton:
        return "enter_on_focused_button";
    case Start::MouseClick:
        return "mouse_click";
    }
    return "unknown";
}

void PrintTo(Start way, std::ostream* os)
{
    *os << startName(way);
}

INSTANTIATE_TEST_SUITE_P(Ways, KeysWhileRunningTest,
                         testing::Values(Start::SpaceOnFocusedButton, Start::EnterOnFocusedButton, Start::MouseClick),
                         [](const testing::TestParamInfo<Start>& row) { return std::string(startName(row.param)); });

// The endpoint never answers; the limits are the product's (30 s), so only cutting the
// request off can end it in time.
enum class Closing { ExitButton, CloseBox, WindowDestroyed };

class ClosingTest : public TokenCommand, public testing::WithParamInterface<Closing> { };

TEST_P(ClosingTest, EndsAtOnceWithoutABoxOrACrash)
{
    PeerBehaviour held = PeerBehaviour::reply(ok(kTokenJson));
    held.holdReplyUntilReleased = true;
    LoopbackTlsPeer peer(held);
    makeForm(peer.url());
    fillKeys();
    ModalCatcher catcher;

    click("Button6");
    ASSERT_TRUE(peer.waitForRequest(0, 20s));

    QElapsedTimer clock;
    clock.start();
    switch (GetParam()) {
    case Closing::ExitButton:
        click("Button1");
        break;
    case Closing::CloseBox:
        form->close();
        break;
    case Closing::WindowDestroyed:
        form.reset();
        break;
    }
    EXPECT_LT(clock.elapsed(), 10000);

    QTest::qWait(100);  // an outcome already on its way must not surface
    EXPECT_TRUE(catcher.boxes().empty()) << catcher.texts().join(" | ").toStdString();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    if (form) {
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(form->tokenRequestRunning());
        EXPECT_EQ(token(), QString::fromLatin1(kEarlierToken));
    }
}

const char* closingName(Closing way)
{
    switch (way) {
    case Closing::ExitButton:
        return "exit_button";
    case Closing::CloseBox:
        return "close_box";
    case Closing::WindowDestroyed:
        return "window_destroyed";
    }
    return "unknown";
}

void PrintTo(Closing way, std::ostream* os)
{
    *os << closingName(way);
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingTest,
                         testing::Values(Closing::ExitButton, Closing::CloseBox, Closing::WindowDestroyed),
                         [](const testing::TestParamInfo<Closing>& row) {
                             return std::string(closingName(row.param));
                         });

}  // namespace
}  // namespace korvanta::test
