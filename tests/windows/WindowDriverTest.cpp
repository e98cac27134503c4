// The native window driven from outside, under Wine, as a user and an automation tool meet it:
// its frame and every control's place (at the prefix's DPI, KORVANTA_EXPECTED_DPI: 96, or 144 in
// a prefix of its own), hidden controls, the tab order and the keys, the message boxes, whole
// requests against the loopback TLS peers (TestPeers.h), the clipboard commands, the update link,
// closing during a request and the TLS library missing from the program's folder.
//
// The program under test is KorvantaTestWindow.exe (KORVANTA_TEST_WINDOW), the product's window
// with its endpoint taken from KORVANTA_TEST_TOKEN_URL. The update link is caught by
// UrlRecorder.exe (KORVANTA_URL_RECORDER), registered for http in this prefix only while the test
// runs; Wine's own browser is off (scripts/wine-env.sh), so nothing is ever opened.

#include "ControlIds.h"
#include "KorvantaIdentity.h"
#include "Layout.h"
#include "TestPeers.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvanta::test {
namespace {

using namespace korvanta::win;

// Bounds, not delays: each wait ends as soon as its condition holds. Wine starting a program
// and an exchange's first TLS handshake take seconds on a busy machine.
constexpr milliseconds kStart{30000};
constexpr milliseconds kReaction{10000};
constexpr milliseconds kExchange{30000};
// Closing: the window is gone within kCloseBound. The process then ends within Wine's own exit
// time on top: Wine 8 takes about 2 s to end any windowed program (its own notepad.exe too) after
// its window is gone. A window that waited for its request would never end: the stalled peer never
// answers.
constexpr milliseconds kCloseBound{1000};
constexpr milliseconds kWineProcessExit{4000};

const std::wstring kToken = L"24.7f3e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-12345678";
// The access_token in here repeats kToken; the two have to change together.
const std::wstring kTokenReply =
    LR"({"refresh_token":"25.b55","expires_in":2592000,"session_key":"9mzd",)"
    LR"("access_token":"24.7f3e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-12345678",)"
    LR"("scope":"public brain_all_scope"})";
// The no-token peer's reply, its lone LF and lone CR shown as CRLF.
const std::wstring kNoTokenReplyShown =
    L"{\"error\":\"invalid_client\",\r\n\"error_description\":\"unknown client id\",\r\n\"error_code\":14}";
// The window's caption: the title, then the version its layout holds.
const std::wstring kCaption = L"" KORVANTA_SOFT_TITLE KORVANTA_SHOWN_VERSION;
const std::wstring kApi = L"AbCdEfGhIjKlMnOpQrStUvWx";
const std::wstring kSecret = L"0123456789abcdefghijABCDEFGHIJkl";
// Put into the reply and token fields before an action, so that a test can tell an untouched field
// from one that was written or cleared.
const std::wstring kEarlierReply = L"an earlier reply";
const std::wstring kEarlierToken = L"an-earlier-token";

// std::stoul throws on a value that is not a number, so a mistyped setting fails the test and does
// not fall back to 96.
unsigned expectedDpi()
{
    return static_cast<unsigned>(std::stoul(environment("KORVANTA_EXPECTED_DPI", "96")));
}

// Takes a length of the 96 DPI layout and gives the one to expect at the prefix's DPI.
int px(int pixels)
{
    return scaled(pixels, expectedDpi());
}

std::wstring testWindowProgram()
{
    return windowsPath(environment("KORVANTA_TEST_WINDOW"));
}

// Looks for backslashes only, which is what windowsPath() yields.
std::wstring folderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

// Returns an object even when the start failed, so callers assert started() before using it. The
// endpoint goes in through the environment of the new process, which is why another peer means
// another window.
std::unique_ptr<DrivenWindow> startWindow(const std::string& peer, const std::wstring& program = testWindowProgram())
{
    auto window = std::make_unique<DrivenWindow>(
        program, std::vector<std::wstring>{L"KORVANTA_TEST_TOKEN_URL=" + widen(peerUrl(peer))}, kWindowClass,
        kStart);
    return window;
}

std::string describe(const MessageBoxView& box)
{
    return "message box \"" + narrow(box.caption) + "\": \"" + narrow(box.text) + "\"";
}

// What a request left in the window: the box it showed (if any, then pressed), the reply and the token.
struct Outcome {
    // Stays empty when no box came; boxShown tells that case from a box without text.
    std::wstring boxText;
    bool boxShown = false;
};

// Clicks `button` and waits for a message box or for `done`; a box is read and pressed.
Outcome clickAndWait(const DrivenWindow& window, int button, const std::function<bool()>& done,
                     milliseconds timeout)
{
    // The click is only posted, so the result has to be polled for. A timeout is not reported by
    // itself: it comes back as boxShown false, and the caller's checks on the fields then tell
    // whether anything happened.
    window.click(button);
    Outcome outcome;
    HWND box = nullptr;
    waitUntil(
        [&] {
            // The box is looked for before `done` is asked, so when both hold in the same poll the
            // box is the one reported and pressed.
            const std::vector<HWND> boxes = window.messageBoxes();
            box = boxes.empty() ? nullptr : boxes.front();
            return box != nullptr || done();
        },
        timeout);
    if (box != nullptr) {
        const MessageBoxView view = readMessageBox(box);
        // These are EXPECTs and not ASSERTs so that a box with the wrong caption or buttons is
        // still pressed and does not block the next test.
        EXPECT_EQ(view.caption, L"" KORVANTA_SOFT_TITLE) << describe(view);
        EXPECT_EQ(view.buttonIds.size(), 1u) << describe(view);
        outcome.boxText = view.text;
        outcome.boxShown = true;
        EXPECT_TRUE(pressOk(box, kReaction)) << describe(view);
    }
    return outcome;
}

// A wait of 0 ms that times out means the handle is not signalled, so the process is alive.
bool processRunning(const DrivenWindow& window)
{
    return ::WaitForSingleObject(window.process(), 0) == WAIT_TIMEOUT;
}

// Posts Tab to the focused control until `id` has the focus; false when the order never reaches it.
bool focusByTab(const DrivenWindow& window, int id)
{
    // 16 steps are more than the 11 stops of the tab order, so a full round fits whatever control
    // has the focus at the start.
    for (int step = 0; step < 16 && window.focusedId() != id; ++step) {
        const int before = window.focusedId();
        window.postKey(VK_TAB);
        // The next Tab goes out only after the focus has moved; otherwise it would be posted to
        // the control that is just losing it.
        if (!waitUntil([&] { return window.focusedId() != before; }, kReaction))
            return false;
    }
    return window.focusedId() == id;
}

// The window the most tests share: one Wine start for all of them; each test leaves no box open.
class Window : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The CA is added before the program starts, so
    // it is in the store by the first request.
    static void SetUpTestSuite()
    {
        trustTestCa();
        // Ownership passes to the static pointer, and TearDownTestSuite() deletes it.
        shared_ = startWindow("token").release();
        // The first focus, as the window gave it before any test touched the window.
        if (shared_->started())
            waitUntil([] { return shared_->focusedId() == kButton1; }, kReaction);
        // Recorded here because later tests move the focus; it is 0 when no control of the window
        // had it.
        firstFocus_ = shared_->focusedId();
    }
    static void TearDownTestSuite()
    {
        // The destructor closes the window and waits for its process, or terminates it.
        delete shared_;
        shared_ = nullptr;
    }
    // A failed ASSERT here skips the test's body. started() comes first because the other two
    // checks need a process and a window.
    void SetUp() override
    {
        ASSERT_TRUE(shared_->started()) << narrow(shared_->startError());
        ASSERT_TRUE(processRunning(*shared_)) << "the window's process has ended";
        ASSERT_TRUE(shared_->messageBoxes().empty()) << "a message box from an earlier test is still open";
    }
    // Also runs after a failed ASSERT in the test, so a box left open does not spoil the tests
    // that follow.
    void TearDown() override
    {
        for (HWND box : shared_->messageBoxes())
            pressOk(box, kReaction);
    }

    const DrivenWindow& window() const { return *shared_; }
    // Sets all four fields, so a test does not depend on what an earlier one left in the shared
    // window.
    void fill(const std::wstring& api, const std::wstring& secret, const std::wstring& reply,
              const std::wstring& token) const
    {
        window().setText(kEditApiKey, api);
        window().setText(kEditSecretKey, secret);
        window().setText(kMemo1, reply);
        window().setText(kEditToken, token);
    }

    // Owned by the suite: valid from SetUpTestSuite() to TearDownTestSuite().
    static DrivenWindow* shared_;
    static int firstFocus_;
};

DrivenWindow* Window::shared_ = nullptr;
int Window::firstFocus_ = 0;

// Checks the frame as Windows reports it: class, caption, DPI, client size, style bits and place
// on the screen.
TEST_F(Window, FrameIsFixedCentredAndScaled)
{
    const HWND main = window().main();
    EXPECT_EQ(className(main), L"TForm1");
    EXPECT_EQ(windowText(main), kCaption);
    EXPECT_EQ(::GetDpiForWindow(main), expectedDpi());
    RECT client{};
    ::GetClientRect(main, &client);
    // At 96 DPI nothing is scaled and sizes must match exactly. At 144 an odd length such as 75
    // comes to 112.5, so one pixel is allowed for rounding.
    const int tolerance = expectedDpi() == 96 ? 0 : 1;
    EXPECT_NEAR(client.right - client.left, px(kClientWidth), tolerance);
    EXPECT_NEAR(client.bottom - client.top, px(kClientHeight), tolerance);
    const LONG_PTR style = ::GetWindowLongPtrW(main, GWL_STYLE);
    EXPECT_TRUE((style & WS_SYSMENU) != 0);
    EXPECT_TRUE((style & WS_MINIMIZEBOX) != 0);
    // Without a maximize box and a sizing border the user cannot change the size.
    EXPECT_FALSE((style & WS_MAXIMIZEBOX) != 0);
    EXPECT_FALSE((style & WS_THICKFRAME) != 0);
    RECT frame{};
    ::GetWindowRect(main, &frame);
    // Left plus right is twice the middle, so it is compared with the whole screen width. On a
    // 1024 pixel screen a 400 pixel frame at 312 gives 312 + 712 = 1024. The slack of 2 is one
    // pixel of position.
    EXPECT_NEAR(frame.left + frame.right, ::GetSystemMetrics(SM_CXSCREEN), 2) << "not centred across";
    EXPECT_NEAR(frame.top + frame.bottom, ::GetSystemMetrics(SM_CYSCREEN), 2) << "not centred down";
}

// One row of the expected layout. kPlaces states it independently of the program's own table, so a
// change to the layout has to be made in both.
struct Place {
    ControlId id;
    int parent;  // a ControlId, or 0 for the main window
    int x, y, width, height;
};

// The layout at 96 DPI, in the parent's client area.
const Place kPlaces[] = {
    {kStatusBar1, 0, 0, 382, 409, 19},
    {kButton1, 0, 311, 351, 75, 25},
    {kButton2, 0, 221, 351, 75, 25},
    {kPageControl1, 0, 0, 0, 409, 345},
    {kEditSoftVer, 0, 51, 351, 121, 27},
    {kGroupBox2, kTabSheet1, 0, 0, 401, 182},
    {kGroupBox1, kTabSheet1, 0, 182, 401, 126},
    {kLabel3, kGroupBox2, 47, 29, 46, 19},
    {kLabel4, kGroupBox2, 32, 61, 61, 19},
    {kLabel2, kGroupBox2, 56, 94, 37, 19},
    {kEditApiKey, kGroupBox2, 99, 26, 207, 27},
    {kButton5, kGroupBox2, 231, 124, 75, 25},
    {kButton6, kGroupBox2, 99, 124, 110, 25},
    {kEditSecretKey, kGroupBox2, 99, 58, 207, 27},
    {kEditToken, kGroupBox2, 99, 91, 207, 27},
    {kButton3, kGroupBox2, 312, 27, 49, 25},
    {kButton4, kGroupBox2, 312, 60, 49, 25},
    {kButton7, kGroupBox2, 99, 151, 110, 25},
    {kMemo1, kGroupBox1, 2, 21, 397, 103},
    {kLabel1, kTabSheet2, 123, 120, 142, 19},
};

TEST_F(Window, EveryControlSitsWhereTheLayoutPutsIt)
{
    // The same rule as for the frame: exact at 96 DPI, one pixel of rounding elsewhere.
    const int tolerance = expectedDpi() == 96 ? 0 : 1;
    for (const Place& place : kPlaces) {
        SCOPED_TRACE("control " + std::to_string(place.id));
        // The window is built from its own table: it must agree with this one.
        const ControlSpec& spec = specOf(place.id);
        EXPECT_EQ(spec.parent, place.parent);
        // Compared as vectors so that a failure prints all four numbers at once.
        EXPECT_EQ((std::vector{spec.x, spec.y, spec.width, spec.height}),
                  (std::vector{place.x, place.y, place.width, place.height}));

        const HWND control = window().control(place.id);
        // Ends the whole test and not just this row, since the checks below need a window.
        ASSERT_NE(control, nullptr);
        // The real parent is checked as well, because the position below is measured in that
        // parent's client area.
        EXPECT_EQ(::GetParent(control), place.parent == 0 ? window().main() : window().control(place.parent));
        const RECT rect = rectInParent(control);
        EXPECT_NEAR(rect.left, px(place.x), tolerance);
        EXPECT_NEAR(rect.top, px(place.y), tolerance);
        EXPECT_NEAR(rect.right - rect.left, px(place.width), tolerance);
        EXPECT_NEAR(rect.bottom - rect.top, px(place.height), tolerance);
    }
}

TEST_F(Window, PagesFillTheTabControlsDisplayArea)
{
    const HWND tabs = window().control(kPageControl1);
    ASSERT_NE(tabs, nullptr);
    RECT client{};
    ::GetClientRect(tabs, &client);
    // Filled by the first page and compared with the second, so kTabSheet1 has to come first in
    // the loop.
    RECT first{};
    for (const ControlId page : {kTabSheet1, kTabSheet2}) {
        SCOPED_TRACE("page " + std::to_string(page));
        const HWND sheet = window().control(page);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(::GetParent(sheet), tabs);
        EXPECT_EQ(className(sheet), kPanelClass);
        const RECT rect = rectInParent(sheet);
        if (page == kTabSheet1)
            first = rect;
        else
            EXPECT_TRUE(::EqualRect(&rect, &first)) << "the pages differ in place";
        // Below the page buttons, inside the control, and room for both group boxes.
        EXPECT_GT(rect.top, 0);
        EXPECT_GE(rect.left, 0);
        EXPECT_LE(rect.right, client.right);
        EXPECT_LE(rect.bottom, client.bottom);
        EXPECT_GE(rect.right - rect.left, px(401) - 1);
        // The group boxes are stacked, 182 on top and 126 below, so a page needs at least 308
        // layout units of height, less one pixel for rounding.
        EXPECT_GE(rect.bottom - rect.top, px(182 + 126) - 1);
    }
    for (const ControlId box : {kGroupBox1, kGroupBox2})
        EXPECT_EQ(className(window().control(box)), kPanelClass) << box;
}

TEST_F(Window, HiddenControlsStayHiddenAndTheAboutPageShowsOnItsTab)
{
    for (const Place& place : kPlaces) {
        // Two controls are hidden in their own right; kLabel1 is hidden because its page is.
        // IsWindowVisible is true only when all ancestors are visible too.
        const bool hidden = place.id == kButton7 || place.id == kEditSoftVer || place.parent == kTabSheet2;
        EXPECT_EQ(::IsWindowVisible(window().control(place.id)) != FALSE, !hidden) << "control " << place.id;
    }
    EXPECT_EQ(window().text(kEditSoftVer), L"" KORVANTA_SHOWN_VERSION);
    EXPECT_TRUE(::IsWindowVisible(window().control(kTabSheet1)));
    EXPECT_FALSE(::IsWindowVisible(window().control(kTabSheet2)));

    const HWND tabs = window().control(kPageControl1);
    EXPECT_TRUE((::GetWindowLongPtrW(tabs, GWL_STYLE) & TCS_BUTTONS) != 0);
    EXPECT_EQ(tabItemText(tabs, 0), L"" KORVANTA_SOFT_TITLE);
    EXPECT_EQ(tabItemText(tabs, 1), L"关于");
    // The second tab first and then back to the first, so the shared window ends as the other
    // tests expect it.
    for (const int tab : {1, 0}) {
        SCOPED_TRACE("tab " + std::to_string(tab));
        const std::optional<RECT> item = tabItemRect(tabs, tab);
        ASSERT_TRUE(item.has_value());
        // The middle of the item, so the exact border of a tab does not matter at any DPI.
        postClickAt(tabs, POINT{(item->left + item->right) / 2, (item->top + item->bottom) / 2});
        const HWND shown = window().control(tab == 1 ? kTabSheet2 : kTabSheet1);
        const HWND gone = window().control(tab == 1 ? kTabSheet1 : kTabSheet2);
        // Both halves are polled together, because one page may already show while the other is
        // not yet hidden.
        EXPECT_TRUE(waitUntil([&] { return ::IsWindowVisible(shown) && !::IsWindowVisible(gone); }, kReaction));
        if (tab == 1) {
            EXPECT_TRUE(::IsWindowVisible(window().control(kLabel1)));
            EXPECT_FALSE(window().text(kLabel1).empty());
        }
        // Checked after each switch: changing the page must not bring the hidden controls out.
        EXPECT_FALSE(::IsWindowVisible(window().control(kButton7)));
        EXPECT_FALSE(::IsWindowVisible(window().control(kEditSoftVer)));
    }
}

TEST_F(Window, TabWalksTheLayoutsOrderBothWays)
{
    EXPECT_EQ(firstFocus_, kButton1) << "the first focus";
    // Earlier tests may have left the focus anywhere, so the walk is first brought to its starting
    // point.
    ASSERT_TRUE(focusByTab(window(), kButton1));
    // Starts with the control after kButton1 and ends with kButton1 itself, so the 11 steps are
    // one full circle.
    const std::vector<int> order = {kButton2,       kPageControl1, kEditApiKey, kButton5,
                                    kButton6,       kEditSecretKey, kEditToken, kButton3,
                                    kButton4,       kMemo1,        kButton1};
    // Each key waits for the focus to move: a key that moves nothing ends the walk.
    const auto walk = [&](const std::function<bool()>& press) {
        std::vector<int> seen;
        for (std::size_t step = 0; step < order.size(); ++step) {
            const int before = window().focusedId();
            // A break leaves a shorter list, and the comparison below then shows how far the walk
            // came.
            if (!press() || !waitUntil([&] { return window().focusedId() != before; }, kReaction))
                break;
            seen.push_back(window().focusedId());
        }
        return seen;
    };
    EXPECT_EQ(walk([&] { return window().postKey(VK_TAB); }), order) << "Tab";
    // rbegin() + 1 leaves out kButton1, where the walk starts. What remains runs from kMemo1 back
    // to kButton2, and kButton1 is added as the last stop.
    std::vector<int> backwards(order.rbegin() + 1, order.rend());
    backwards.push_back(kButton1);
    // Relies on the first walk having come full circle to kButton1. The posted form of the key
    // would not do, as the window would see no Shift.
    EXPECT_EQ(walk([&] { return window().sendShiftKey(VK_TAB); }), backwards) << "Shift+Tab";
}

struct KeyCase {
    const char* label;
    ControlId focus;
    std::vector<WPARAM> keys;
    bool clicks;  // the focused button's click: the empty API key's box
};

TEST_F(Window, EnterAndSpaceClickTheFocusedButtonEnterInAnEditAndEscapeClickNothing)
{
    const KeyCase cases[] = {
        {"Enter on 获取Token", kButton6, {VK_RETURN}, true},
        {"Space on 获取Token", kButton6, {VK_SPACE}, true},
        {"Escape on 获取Token", kButton6, {VK_ESCAPE}, false},
        {"Enter and Escape in the API key", kEditApiKey, {VK_RETURN, VK_ESCAPE}, false},
        {"Enter in the secret key", kEditSecretKey, {VK_RETURN}, false},
    };
    for (const KeyCase& row : cases) {
        SCOPED_TRACE(row.label);
        // With an empty API key a click on kButton6 only asks for the key and sends no request, so
        // that box is the sign that a key press clicked the button.
        fill(L"", L"", kEarlierReply, kEarlierToken);
        ASSERT_TRUE(focusByTab(window(), row.focus));
        for (const WPARAM key : row.keys)
            window().postKey(key);
        if (row.clicks) {
            const HWND box = window().waitForMessageBox(kReaction);
            ASSERT_NE(box, nullptr) << "the key clicked nothing";
            EXPECT_EQ(readMessageBox(box).text, L"请填写ApiKey.");
            EXPECT_TRUE(pressOk(box, kReaction));
        } else {
            // A posted click behind the keys: once it has moved the focus, the keys are handled.
            window().click(kButton3);
            EXPECT_TRUE(waitUntil([&] { return window().focusedId() == kButton3; }, kReaction));
            EXPECT_TRUE(window().messageBoxes().empty()) << "the key clicked a button";
            EXPECT_TRUE(processRunning(window())) << "the key closed the window";
        }
        // Whatever the key did, the fields must still hold what fill() put there.
        EXPECT_EQ(window().text(kMemo1), kEarlierReply);
        EXPECT_EQ(window().text(kEditToken), kEarlierToken);
    }
}

struct MissingKeyCase {
    const wchar_t* api;
    const wchar_t* secret;
    const wchar_t* box;
};

TEST_F(Window, EmptyKeysAreAskedForOneAtATime)
{
    // The first row leaves both keys empty and expects the API key's box, so the API key is
    // checked before the secret key.
    const MissingKeyCase cases[] = {
        {L"", L"", L"请填写ApiKey."},
        {L"", L"secret", L"请填写ApiKey."},
        {L"key", L"", L"请填写SecretKey."},
    };
    for (const MissingKeyCase& row : cases) {
        SCOPED_TRACE(narrow(row.box) + " for \"" + narrow(row.api) + "\", \"" + narrow(row.secret) + "\"");
        fill(row.api, row.secret, kEarlierReply, kEarlierToken);
        const HWND button = window().control(kButton6);
        // `done` is never true here, so only a box or the timeout ends the wait.
        const Outcome outcome = clickAndWait(window(), kButton6, [] { return false; }, kReaction);
        EXPECT_TRUE(outcome.boxShown);
        EXPECT_EQ(outcome.boxText, row.box);
        EXPECT_EQ(window().text(kEditApiKey), row.api);
        EXPECT_EQ(window().text(kMemo1), kEarlierReply);
        EXPECT_EQ(window().text(kEditToken), kEarlierToken);
        // No request was started, so the button must not have been disabled.
        EXPECT_TRUE(::IsWindowEnabled(button));
    }
}

TEST_F(Window, WholeRequestShowsTheReplyAndTheTokenAndChangesNothingElse)
{
    fill(kApi, kSecret, kEarlierReply, kEarlierToken);
    // The token field holds a known old value, so any change of it marks the end of the exchange;
    // a failure would show a box and end the wait as well.
    const Outcome outcome = clickAndWait(
        window(), kButton6, [&] { return window().text(kEditToken) != kEarlierToken; }, kExchange);
    EXPECT_FALSE(outcome.boxShown) << narrow(outcome.boxText);
    EXPECT_EQ(window().text(kEditToken), kToken);
    EXPECT_EQ(window().text(kMemo1), kTokenReply);
    EXPECT_EQ(window().text(kEditApiKey), kApi);
    EXPECT_EQ(window().text(kStatusBar1), L"");
    EXPECT_EQ(windowText(window().main()), kCaption);
    // Polled, because the button may be enabled a moment after the token appears.
    EXPECT_TRUE(waitUntil([&] { return ::IsWindowEnabled(window().control(kButton6)) != FALSE; }, kReaction));
    EXPECT_TRUE(::IsWindowEnabled(window().control(kButton7)));
}

// One paste: the field's text and selection before it, the clipboard, and the text expected after
// it. Equal start and end mean a caret without a selection.
struct PasteCase {
    const char* label;
    ControlId button;
    ControlId edit;
    const wchar_t* before;
    int selectionStart, selectionEnd;
    const wchar_t* clipboard;
    const wchar_t* after;
};

TEST_F(Window, PasteTakesTheFirstLineAtTheCaretAndLeavesTheFocus)
{
    const PasteCase cases[] = {
        {"empty field, CRLF", kButton3, kEditApiKey, L"", 0, 0, L"first line\r\nsecond line", L"first line"},
        {"selection replaced, LF", kButton3, kEditApiKey, L"abcdef", 2, 4, L"XY\nZ", L"abXYef"},
        {"caret at the end", kButton3, kEditApiKey, L"abcdef", 6, 6, L"tail\r\nmore", L"abcdeftail"},
        {"caret inside", kButton3, kEditApiKey, L"abcdef", 1, 1, L"-\r\n-", L"a-bcdef"},
        {"secret key", kButton4, kEditSecretKey, L"", 0, 0, L"secret one\r\nsecret two", L"secret one"},
    };
    for (const PasteCase& row : cases) {
        SCOPED_TRACE(row.label);
        fill(L"", L"", L"", L"");
        // The text comes before the selection, since setting an edit's text resets its selection.
        window().setText(row.edit, row.before);
        ::SendMessageW(window().control(row.edit), EM_SETSEL, static_cast<WPARAM>(row.selectionStart),
                       static_cast<LPARAM>(row.selectionEnd));
        ASSERT_TRUE(setClipboardText(row.clipboard, kReaction));
        window().click(row.button);
        // The wait looks for a change, so each row's `after` must differ from its `before`.
        EXPECT_TRUE(waitUntil([&] { return window().text(row.edit) != row.before; }, kReaction));
        EXPECT_EQ(window().text(row.edit), row.after);
        // The caret belongs behind the pasted text: start, plus growth of the text, plus length of
        // the replaced selection. For "abcdef" with 2 to 4 replaced by "XY" that is 2 + 6 - 6 + 2
        // = 4; for "tail" at the end it is 6 + 10 - 6 + 0 = 10.
        const int caret = row.selectionStart + static_cast<int>(std::wstring(row.after).size()) -
                          static_cast<int>(std::wstring(row.before).size()) +
                          (row.selectionEnd - row.selectionStart);
        // EM_GETSEL returns the start in the low word and the end in the high word. Both must
        // equal the caret, so nothing stays selected.
        const auto selection =
            static_cast<DWORD>(::SendMessageW(window().control(row.edit), EM_GETSEL, 0, 0));
        EXPECT_EQ(LOWORD(selection), caret);
        EXPECT_EQ(HIWORD(selection), caret);
        // The click itself focuses its button; the paste moves the focus nowhere else.
        EXPECT_EQ(window().focusedId(), row.button);
    }
}

TEST_F(Window, CopyPutsTheWholeTokenOnTheClipboardWithTheMarksAndLeavesTheFocus)
{
    // Differs from the token that a request writes, so text left over from another test cannot
    // pass for this copy.
    const std::wstring token = L"24.copy-" + kToken;
    fill(L"", L"", L"", token);
    // Emptied first, so the formats found below can only have been put there after this point.
    ASSERT_TRUE(emptyClipboard(kReaction));
    const wchar_t* const marks[] = {L"ExcludeClipboardContentFromMonitorProcessing", L"CanIncludeInClipboardHistory",
                                    L"CanUploadToCloudClipboard"};
    window().click(kButton5);
    EXPECT_TRUE(waitUntil(
        [&] {
            // Formats are added one after another, so the wait lasts until the text and all three
            // marks are there and not just the first of them.
            return ::IsClipboardFormatAvailable(CF_UNICODETEXT) &&
                   std::all_of(std::begin(marks), std::end(marks), clipboardHasFormat);
        },
        kReaction));
    EXPECT_EQ(clipboardText(kReaction).value_or(L"(no text)"), token);
    for (const wchar_t* mark : marks)
        EXPECT_TRUE(clipboardHasFormat(mark)) << narrow(mark);
    // These two formats carry a DWORD, and 0 means no. The first mark is tested only for being
    // present.
    EXPECT_EQ(clipboardDword(L"CanIncludeInClipboardHistory", kReaction), std::optional<DWORD>(0));
    EXPECT_EQ(clipboardDword(L"CanUploadToCloudClipboard", kReaction), std::optional<DWORD>(0));
    const auto selection = static_cast<DWORD>(::SendMessageW(window().control(kEditToken), EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(selection), 0);
    // Start 0 and end at the token's length: the copy leaves the whole field selected.
    EXPECT_EQ(HIWORD(selection), token.size());
    EXPECT_EQ(window().focusedId(), kButton5);
}

// The http protocol's open command in this prefix, put back afterwards. Wine's classes root is the
// machine's classes alone (it merges no current user's classes in), so the command goes there.
class HttpHandler {
public:
    // Remembers the present command and then sets the new one. If the key cannot be opened or
    // written, registered() stays false, and the test asserts on it.
    explicit HttpHandler(const std::wstring& command)
    {
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCommandKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                              nullptr) != ERROR_SUCCESS)
            return;
        wchar_t previous[1024] = {};
        // One character less than the array, which is zeroed, so the text is terminated even if
        // the stored value is not.
        DWORD size = sizeof previous - sizeof(wchar_t);
        DWORD type = 0;
        if (::RegQueryValueExW(key_, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(previous), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            previous_ = previous;
        registered_ = set(command);
    }
    ~HttpHandler()
    {
        // Without an open key nothing was changed, so there is nothing to put back.
        if (key_ == nullptr)
            return;
        // An empty previous_ means that no command text was saved; the value is then deleted
        // instead of restored.
        if (previous_)
            set(*previous_);
        else
            ::RegDeleteValueW(key_, nullptr);
        ::RegCloseKey(key_);
    }
    // A copy would restore the command and close the key twice.
    HttpHandler(const HttpHandler&) = delete;
    HttpHandler& operator=(const HttpHandler&) = delete;
    bool registered() const { return registered_; }

private:
    // A null name addresses the key's default value, where Windows looks for the command. The size
    // is in bytes and counts the terminator.
    bool set(const std::wstring& command) const
    {
        return ::RegSetValueExW(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }

    static constexpr wchar_t kCommandKey[] = L"Software\\Classes\\http\\shell\\open\\command";
    HKEY key_ = nullptr;
    std::optional<std::wstring> previous_;
    bool registered_ = false;
};

// UrlRecorder writes the bare UTF-16 units with no mark in front, so the bytes are copied straight
// into the string. A file that cannot be opened gives empty text.
std::wstring readWide(const std::wstring& path)
{
    std::ifstream in(narrow(path), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The division drops an incomplete last character: 7 bytes give 3 characters, and only 6 bytes
    // are copied.
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(text.size() * sizeof(wchar_t)),
              reinterpret_cast<char*>(text.data()));
    return text;
}

TEST_F(Window, UpdateLinkOpensTheMakersSiteWithNameAndVersion)
{
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // Deleted before the click, because the wait below takes the file's mere existence as the sign
    // that the link was opened.
    const std::wstring record = std::wstring(temp) + L"korvanta-update-link.txt";
    ::DeleteFileW(record.c_str());
    // The shell puts the address in place of %1. The recorder insists on exactly two arguments, so
    // the record path and the address are each quoted. The handler must live until the record has
    // appeared.
    const HttpHandler handler(L"\"" + windowsPath(environment("KORVANTA_URL_RECORDER")) + L"\" \"" + record +
                              L"\" \"%1\"");
    ASSERT_TRUE(handler.registered());
    window().click(kButton2);
    // The recorder moves the finished file into place, so once it exists it is complete. The bound
    // is that of a program start, since the recorder is launched for this.
    EXPECT_TRUE(waitUntil([&] { return ::GetFileAttributesW(record.c_str()) != INVALID_FILE_ATTRIBUTES; },
                          kStart));
    EXPECT_EQ(readWide(record), L"http://" + widen(KORVANTA_MAKER_HOST) + L"/?v=Velmorin" KORVANTA_SHOWN_VERSION);
    EXPECT_TRUE(window().messageBoxes().empty());
    ::DeleteFileW(record.c_str());
}

// One program per row: the endpoint is the program's setting.
struct FailureCase {
    const char* peer;
    const wchar_t* start;     // the box's text starts with it
    const wchar_t* contains;  // and holds it
};

TEST(WindowFailures, ExchangeFailuresShowTheirTextAndTouchNothing)
{
    ASSERT_TRUE(trustTestCa());
    const FailureCase cases[] = {
        {"refused", L"Socket Error # 10061\r\nConnection refused.", L""},
        {"untrusted", L"Error connecting with SSL.\r\n", L"certificate verify failed"},
        {"wrong-host", L"Error connecting with SSL.\r\n", L"certificate verify failed"},
    };
    // A new window for each row, because the endpoint is handed over only when the program starts.
    for (const FailureCase& row : cases) {
        SCOPED_TRACE(row.peer);
        const auto window = startWindow(row.peer);
        ASSERT_TRUE(window->started()) << narrow(window->startError());
        window->setText(kEditApiKey, kApi);
        window->setText(kEditSecretKey, kSecret);
        window->setText(kMemo1, kEarlierReply);
        window->setText(kEditToken, kEarlierToken);
        // Only a box can end this wait early, as each of these exchanges is expected to fail.
        const Outcome outcome = clickAndWait(*window, kButton6, [] { return false; }, kExchange);
        ASSERT_TRUE(outcome.boxShown);
        // rfind() with position 0 can match only at the very beginning, so this is a starts-with
        // test.
        EXPECT_EQ(outcome.boxText.rfind(row.start, 0), 0u) << narrow(outcome.boxText);
        EXPECT_NE(outcome.boxText.find(row.contains), std::wstring::npos) << narrow(outcome.boxText);
        // A row without a `contains` text expects the box to hold `start` and nothing more; the
        // others leave room for details that are not compared.
        if (std::wstring(row.contains).empty()) {
            EXPECT_EQ(outcome.boxText, row.start);
        }
        EXPECT_EQ(window->text(kMemo1), kEarlierReply);
        EXPECT_EQ(window->text(kEditToken), kEarlierToken);
        // After a failure the button must come back, so that the user can try again.
        EXPECT_TRUE(waitUntil([&] { return ::IsWindowEnabled(window->control(kButton6)) != FALSE; }, kReaction));
    }
}

TEST(WindowFailures, ReplyWithoutTokenIsShownAndSaysSo)
{
    ASSERT_TRUE(trustTestCa());
    const auto window = startWindow("no-token");
    ASSERT_TRUE(window->started()) << narrow(window->startError());
    window->setText(kEditApiKey, kApi);
    window->setText(kEditSecretKey, kSecret);
    window->setText(kMemo1, kEarlierReply);
    window->setText(kEditToken, kEarlierToken);
    // The reply is shown first, and the message follows on a line of its own.
    const std::wstring shown = kNoTokenReplyShown + L"\r\n无法获取token";
    // Waits for the complete text, so a reply shown before its last line is added does not end the
    // wait.
    const Outcome outcome = clickAndWait(
        *window, kButton6, [&] { return window->text(kMemo1) == shown; }, kExchange);
    EXPECT_FALSE(outcome.boxShown) << narrow(outcome.boxText);
    EXPECT_EQ(window->text(kMemo1), shown);
    // Unlike the reply, the token field keeps its earlier value when the exchange brings no token.
    EXPECT_EQ(window->text(kEditToken), kEarlierToken);
}

struct CloseCase {
    const char* label;
    const char* peer;
    bool requestRunning;
};

TEST(WindowRequest, ClosingEndsTheProcessAtOnceEvenDuringARequestThatNeverAnswers)
{
    ASSERT_TRUE(trustTestCa());
    const CloseCase cases[] = {
        {"idle", "token", false},
        {"during a request the peer never answers", "stall", true},
    };
    for (const CloseCase& row : cases) {
        SCOPED_TRACE(row.label);
        const auto window = startWindow(row.peer);
        ASSERT_TRUE(window->started()) << narrow(window->startError());
        if (row.requestRunning) {
            window->setText(kEditApiKey, kApi);
            window->setText(kEditSecretKey, kSecret);
            window->click(kButton6);
            // Both token buttons wait for the outcome.
            EXPECT_TRUE(waitUntil(
                [&] {
                    return !::IsWindowEnabled(window->control(kButton6)) &&
                           !::IsWindowEnabled(window->control(kButton7));
                },
                kReaction));
            EXPECT_TRUE(window->messageBoxes().empty());
        }
        // The handle is kept for the polling below. IsWindowVisible is false for a hidden window
        // and for a destroyed one alike.
        const HWND main = window->main();
        ::PostMessageW(main, WM_CLOSE, 0, 0);
        // WM_CLOSE is posted directly and not through closeAndWait(), so that the window's
        // disappearance and the end of the process can be timed separately.
        EXPECT_TRUE(waitUntil([&] { return !::IsWindowVisible(main); }, kCloseBound))
            << "the window still shows " << kCloseBound.count() << " ms after WM_CLOSE";
        // Starts after the first wait and returns at once if the process has already ended. Only
        // the process handle is needed, which outlives the window.
        EXPECT_EQ(::WaitForSingleObject(window->process(), static_cast<DWORD>((kCloseBound + kWineProcessExit).count())),
                  WAIT_OBJECT_0)
            << "the process still runs " << (kCloseBound + kWineProcessExit).count() << " ms after WM_CLOSE";
    }
}

TEST(WindowRequest, MissingTlsLibraryIsReportedAndTheNextClickLoadsIt)
{
    ASSERT_TRUE(trustTestCa());
    // The program alone in a folder of its own, its DLLs to follow.
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id keeps the folders of runs that go on at the same time apart.
    const std::wstring folder = std::wstring(temp) + L"korvanta-no-dlls-" + std::to_wstring(::GetCurrentProcessId());
    const std::wstring program = folder + L"\\KorvantaTestWindow.exe";
    const std::wstring source = folderOf(testWindowProgram());
    const wchar_t* const dlls[] = {L"libssl-3-x64.dll", L"libcrypto-3-x64.dll"};
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // Wine reuses process ids: a run that was cut off may have left its DLLs in a folder of this name.
    for (const wchar_t* dll : dlls) {
        ::SetFileAttributesW((folder + L"\\" + dll).c_str(), FILE_ATTRIBUTE_NORMAL);  // copies keep read-only
        ::DeleteFileW((folder + L"\\" + dll).c_str());
        // A DLL still lying here would be loaded by the first click, and the missing library would
        // go untested.
        ASSERT_EQ(::GetFileAttributesW((folder + L"\\" + dll).c_str()), INVALID_FILE_ATTRIBUTES);
    }
    ASSERT_TRUE(::CopyFileW(testWindowProgram().c_str(), program.c_str(), FALSE));
    {
        // This window lives in an inner scope: its process has to end before the clean-up, since a
        // running program's file and its loaded DLLs cannot be deleted.
        const auto window = startWindow("token", program);
        ASSERT_TRUE(window->started()) << narrow(window->startError());
        window->setText(kEditApiKey, kApi);
        window->setText(kEditSecretKey, kSecret);
        const Outcome missing = clickAndWait(*window, kButton6, [] { return false; }, kExchange);
        EXPECT_EQ(missing.boxText, L"Could not load SSL library.");
        // A fresh window's token field is empty, and the failed load must leave it so.
        EXPECT_EQ(window->text(kEditToken), L"");
        // Copied while the program keeps running: the second click must try the load again and not
        // stick to the first failure.
        for (const wchar_t* dll : dlls)
            ASSERT_TRUE(::CopyFileW((source + L"\\" + dll).c_str(), (folder + L"\\" + dll).c_str(), FALSE));
        // A disabled button ignores a click, so the second one waits until the first request is
        // fully over.
        EXPECT_TRUE(waitUntil([&] { return ::IsWindowEnabled(window->control(kButton6)) != FALSE; }, kReaction));
        const Outcome loaded = clickAndWait(
            *window, kButton6, [&] { return window->text(kEditToken) == kToken; }, kExchange);
        EXPECT_FALSE(loaded.boxShown) << narrow(loaded.boxText);
        EXPECT_EQ(window->text(kEditToken), kToken);
    }
    // The read-only attribute, if the copy brought one along, is removed first because DeleteFileW
    // refuses such files.
    for (const wchar_t* dll : dlls) {
        ::SetFileAttributesW((folder + L"\\" + dll).c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW((folder + L"\\" + dll).c_str());
    }
    ::DeleteFileW(program.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

// When a window does not come up, the driver's error says what became of the program, in its own words where
// it showed them.
TEST(WindowDriverStart, AWindowThatDoesNotComeUpIsAccountedFor)
{
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    // The rows cover the two accounts of whatBecameOf(): a process that has ended, and one still
    // running with a message box whose text is quoted.
    const struct {
        const char* name;
        std::wstring program;
        std::vector<std::wstring> environment;
        std::wstring account;
    } cases[] = {
        {"ends at once", std::wstring(system) + L"\\hostname.exe", {}, L"ended with exit code 0x00000000"},
        {"says why in a box", testWindowProgram(), {L"KORVANTA_TEST_TOKEN_URL="},
         L"still running; a visible #32770 window \"KorvantaTestWindow\" saying \"KORVANTA_TEST_TOKEN_URL names no "
         L"endpoint\""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Both rows end before the 30 s are over, since the constructor's wait also stops when the
        // process ends or shows a box. The destructor then terminates what is still running.
        const DrivenWindow window(row.program, row.environment, kWindowClass, kStart);
        EXPECT_FALSE(window.started());
        // Searched for as a part, because the driver puts the window class it waited for in front
        // of the account.
        EXPECT_NE(window.startError().find(row.account), std::wstring::npos) << narrow(window.startError());
    }
}

}  // namespace
}  // namespace korvanta::test

int main(int argc, char** argv)
{
    // Rectangles in the window's own pixels, whatever the prefix's DPI.
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    ::testing::InitGoogleTest(&argc, argv);
    // The result is non-zero when a test failed, which passes the failure on to whatever started
    // the program.
    return RUN_ALL_TESTS();
}
