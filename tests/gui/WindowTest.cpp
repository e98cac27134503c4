// The window as laid out and its commands that stay off the network: caption, pages,
// hidden controls, geometry, tab order, first focus, the style's failure box, the
// empty-key checks, paste, copy, the update link, exit.

#include "Accessibility.h"
#include "AccessibleLineEdit.h"
#include "Application.h"
#include "GuiSupport.h"
#include "KorvantaIdentity.h"
#include "LoopbackPort.h"
#include "Style.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <functional>
#include <utility>

#include <poll.h>

namespace korvanta::test {
namespace {

// The version the layout holds; the caption check below pins its text as the tool shows it.
constexpr const char* kVersion = identity::kShownVersion;

// ---------------------------------------------------------------------------------------
// Layout.

// The text a control shows: a button's or a label's caption, an edit's text, a group
// box's title; null for a control that shows none.
QString shownText(const QWidget* control)
{
    if (auto* button = qobject_cast<const QPushButton*>(control))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (auto* group = qobject_cast<const QGroupBox*>(control))
        return group->title();
    return QString();
}

using WindowLayout = FormTest;

TEST_F(WindowLayout, CaptionAndPagesComeFromTheNamesAndTheVersionField)
{
    LaidOut layout;
    const QString version = shownText(layout.control("Edit_SoftVer"));
    EXPECT_EQ(version, QString::fromLatin1(kVersion));
    EXPECT_EQ(form->windowTitle(), QStringLiteral(KORVANTA_SOFT_TITLE) + version);  // no separator
    EXPECT_EQ(SoftName, QStringLiteral("Velmorin"));
    EXPECT_EQ(SoftTitle, QStringLiteral(KORVANTA_SOFT_TITLE));
    auto* pages = widget<QTabWidget>("PageControl1");
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->widget(0)->objectName(), QStringLiteral("TabSheet1"));
    EXPECT_EQ(pages->tabText(0), QStringLiteral(KORVANTA_SOFT_TITLE));
    EXPECT_EQ(pages->widget(1)->objectName(), QStringLiteral("TabSheet2"));
    auto* laidPages = qobject_cast<QTabWidget*>(layout.control("PageControl1"));
    ASSERT_NE(laidPages, nullptr);
    EXPECT_EQ(pages->tabText(1), laidPages->tabText(1));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("关于"));
    EXPECT_EQ(pages->currentIndex(), 0);

    auto* address = widget<QLabel>("Label1");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->text(), QStringLiteral("http://" KORVANTA_MAKER_HOST "/"));
    EXPECT_TRUE(address->wordWrap());
    // The whole address is readable: the label is at least as wide as its one long word.
    EXPECT_GE(address->width(), address->fontMetrics().horizontalAdvance(address->text()));
    EXPECT_EQ(address->pos(), QPoint(123, 120));
}

TEST_F(WindowLayout, HiddenControlsStayHiddenAndEverythingElseShows)
{
    for (const char* name : {"Button7", "Edit_SoftVer"}) {
        SCOPED_TRACE(name);
        auto* hidden = widget<QWidget>(name);
        ASSERT_NE(hidden, nullptr);
        EXPECT_FALSE(hidden->isVisible());
    }
    EXPECT_EQ(widget<QLineEdit>("Edit_SoftVer")->text(), QString::fromLatin1(kVersion));
    for (const char* name :
         {"Button1", "Button2", "Button3", "Button4", "Button5", "Button6", "Edit_ApiKey", "Edit_SecretKey",
          "Edit_token", "Memo1", "GroupBox1", "GroupBox2", "Label2", "Label3", "Label4", "StatusBar1"}) {
        SCOPED_TRACE(name);
        auto* shown = widget<QWidget>(name);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());
    }
}

// Every control of the layout sits in the window under the same parent, at the same place,
// with the same caption, as Unit1.ui has it.
TEST_F(WindowLayout, ControlsSitWhereTheLayoutPutsThem)
{
    LaidOut layout;
    // Placed or captioned by the window itself, and checked where that is done: the pages by
    // the page control (PageInset), the address label by FormCreate (the caption test).
    const QStringList placedByTheWindow = {"TabSheet1", "TabSheet2", "Label1"};
    int compared = 0;
    for (QWidget* laid : layout.form().findChildren<QWidget*>()) {
        const QString name = laid->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || placedByTheWindow.contains(name))
            continue;
        SCOPED_TRACE(name.toStdString());
        auto* control = form->findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr) << "not in the window";
        ASSERT_NE(control->parentWidget(), nullptr);
        const QString laidParent =
            laid->parentWidget() == &layout.form() ? form->objectName() : laid->parentWidget()->objectName();
        EXPECT_EQ(control->parentWidget()->objectName(), laidParent);
        EXPECT_EQ(control->geometry(), laid->geometry());
        EXPECT_EQ(shownText(control), shownText(laid));
        ++compared;
    }
    EXPECT_GE(compared, 19);  // every control the window is known by, not an empty loop
}

TEST_F(WindowLayout, FixedSizeCentredWithoutMaximizeButton)
{
    EXPECT_EQ(form->size(), QSize(409, 401));
    EXPECT_EQ(form->minimumSize(), QSize(409, 401));
    EXPECT_EQ(form->maximumSize(), QSize(409, 401));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));

    const QPoint screenCentre = form->screen()->availableGeometry().center();
    const QPoint offCentre = form->frameGeometry().center() - screenCentre;
    EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();

    form->resize(600, 500);
    EXPECT_EQ(form->size(), QSize(409, 401));
}

TEST_F(WindowLayout, FieldsBehaveAsLaidOut)
{
    auto* secret = widget<QLineEdit>("Edit_SecretKey");
    auto* token = widget<QLineEdit>("Edit_token");
    auto* memo = widget<QPlainTextEdit>("Memo1");
    ASSERT_TRUE(secret && token && memo);

    // The secret never shows on screen and cannot be copied out.
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    secret->setText(QStringLiteral("s3cret"));
    EXPECT_FALSE(secret->displayText().contains(QStringLiteral("s3cret")));
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    secret->selectAll();
    secret->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_TRUE(token->isReadOnly());
    EXPECT_FALSE(widget<QLineEdit>("Edit_ApiKey")->isReadOnly());
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Long tokens are not cut at QLineEdit's default 32767 characters.
    const QString longToken(40000, QLatin1Char('t'));
    token->setText(longToken);
    EXPECT_EQ(token->text(), longToken);

    EXPECT_TRUE(widget<QStatusBar>("StatusBar1")->currentMessage().isEmpty());
    EXPECT_FALSE(widget<QStatusBar>("StatusBar1")->isSizeGripEnabled());
}

// What a screen reader says for each control, read through Qt's accessibility interfaces
// (the AT-SPI checks read the same from the bus), checked by its properties: every control
// has its role and a name, no two names the same; the names and descriptions the layout
// gives are the ones told; a field is named by its label, a page by its caption; the two
// paste buttons share a caption and are told apart by naming their fields.
TEST_F(WindowLayout, ControlsAreNamedForScreenReaders)
{
    LaidOut layout;
    const struct {
        const char* name;
        QAccessible::Role role;
    } controls[] = {
        {"Form1", QAccessible::Window},
        {"Button1", QAccessible::Button},
        {"Button2", QAccessible::Button},
        {"Edit_ApiKey", QAccessible::EditableText},
        {"Button5", QAccessible::Button},
        {"Button6", QAccessible::Button},
        {"Edit_SecretKey", QAccessible::EditableText},
        {"Edit_token", QAccessible::EditableText},
        {"Button3", QAccessible::Button},
        {"Button4", QAccessible::Button},
        {"Memo1", QAccessible::EditableText},
        {"TabSheet1", QAccessible::Client},
        {"TabSheet2", QAccessible::Client},
        {"Label1", QAccessible::StaticText},
        {"Announcer", QAccessible::Notification},  // nameless until it has something to tell
    };
    const auto told = [this](const char* name, QAccessible::Text text) {
        QObject* control = qstrcmp(name, "Form1") == 0 ? static_cast<QObject*>(form.get()) : widget<QWidget>(name);
        QAccessibleInterface* face = control ? QAccessible::queryAccessibleInterface(control) : nullptr;
        return face ? face->text(text) : QStringLiteral("<no interface>");
    };
    QStringList names;
    for (const auto& row : controls) {
        SCOPED_TRACE(row.name);
        QObject* control =
            qstrcmp(row.name, "Form1") == 0 ? static_cast<QObject*>(form.get()) : widget<QWidget>(row.name);
        ASSERT_NE(control, nullptr);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), row.role);
        const QString name = face->text(QAccessible::Name);
        EXPECT_NE(name.isEmpty(), row.role != QAccessible::Notification) << name.toStdString();
        if (!name.isEmpty())
            names << name;
        QWidget* laid = qstrcmp(row.name, "Form1") == 0 ? nullptr : layout.form().findChild<QWidget*>(row.name);
        if (laid == nullptr)
            continue;  // the window's own: Form1, the Announcer
        if (!laid->accessibleName().isEmpty()) {
            EXPECT_EQ(name, laid->accessibleName());
        }
        EXPECT_EQ(face->text(QAccessible::Description), laid->accessibleDescription());
    }
    QStringList distinct = names;
    distinct.removeDuplicates();
    EXPECT_EQ(distinct.size(), names.size()) << names.join(" | ").toStdString();

    // The window by its caption, the pages by theirs, the address by itself.
    EXPECT_EQ(told("Form1", QAccessible::Name), form->windowTitle());
    auto* pages = widget<QTabWidget>("PageControl1");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(told("TabSheet1", QAccessible::Name), pages->tabText(0));
    EXPECT_EQ(told("TabSheet2", QAccessible::Name), pages->tabText(1));
    EXPECT_EQ(told("Label1", QAccessible::Name), widget<QLabel>("Label1")->text());

    // Each field is named by its label, and labelled by it: a screen reader speaks the label
    // with the field.
    const struct {
        const char* label;
        const char* field;
    } buddies[] = {{"Label3", "Edit_ApiKey"}, {"Label4", "Edit_SecretKey"}, {"Label2", "Edit_token"}};
    for (const auto& row : buddies) {
        SCOPED_TRACE(row.label);
        auto* label = widget<QLabel>(row.label);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->buddy(), widget<QWidget>(row.field));
        EXPECT_EQ(told(row.field, QAccessible::Name), shownText(layout.control(row.label)));
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(widget<QWidget>(row.field));
        ASSERT_NE(field, nullptr);
        QList<QObject*> labels;
        for (const auto& [other, relation] : field->relations(QAccessible::Label))
            labels << other->object();
        EXPECT_EQ(labels, QList<QObject*>{label});
    }

    // The paste buttons: the caption they share, and the field each pastes into.
    for (const auto& [button, field] : {std::pair{"Button3", "Edit_ApiKey"}, std::pair{"Button4", "Edit_SecretKey"}}) {
        SCOPED_TRACE(button);
        const QString name = told(button, QAccessible::Name);
        EXPECT_TRUE(name.contains(widget<QPushButton>(button)->text())) << name.toStdString();
        EXPECT_TRUE(name.contains(told(field, QAccessible::Name))) << name.toStdString();
    }
}

// What a screen reader builds a field's line from: one run of text attributes over the
// whole text (Qt's own field reports an empty run at every offset, and Orca then reads the
// text twice, cut short), the text itself only where the field shows it, and the selection.
TEST_F(WindowLayout, FieldsReportTheirTextAsOneRun)
{
    const QString text = QStringLiteral("24.7f3e1ff1-12345678");
    for (const char* name : {"Edit_ApiKey", "Edit_token", "Edit_SecretKey"}) {
        SCOPED_TRACE(name);
        auto* field = widget<QLineEdit>(name);
        ASSERT_NE(field, nullptr);
        field->setText(text);
        field->setSelection(3, 5);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(face, nullptr);
        QAccessibleTextInterface* textFace = face->textInterface();
        ASSERT_NE(textFace, nullptr);
        ASSERT_NE(face->editableTextInterface(), nullptr);
        const bool shows = field->echoMode() == QLineEdit::Normal;
        EXPECT_EQ(face->state().passwordEdit, !shows);
        EXPECT_EQ(face->state().readOnly, field->isReadOnly());
        EXPECT_EQ(textFace->characterCount(), text.size());
        // The value masks as Qt's own field's does, one star a character.
        EXPECT_EQ(face->text(QAccessible::Value), shows ? text : QString(text.size(), QLatin1Char('*')));
        for (int offset : {0, 7, static_cast<int>(text.size()) - 1, static_cast<int>(text.size())}) {
            int start = -2;
            int end = -2;
            textFace->attributes(offset, &start, &end);
            EXPECT_EQ(start, 0) << offset;
            EXPECT_EQ(end, text.size()) << offset;
        }
        int start = -2;
        int end = -2;
        EXPECT_EQ(textFace->textAtOffset(5, QAccessible::LineBoundary, &start, &end), shows ? text : QString());
        EXPECT_EQ(textFace->text(0, static_cast<int>(text.size())), shows ? text : QString());
        ASSERT_EQ(textFace->selectionCount(), 1);
        textFace->selection(0, &start, &end);
        EXPECT_EQ(std::pair(start, end), std::pair(3, 8));
    }
}

// Why AccessibleLineEdit exists: Qt's own line-edit interface does not report a field's text
// as one run of attributes (Qt 6.4 reports an empty run at every offset). When this fails,
// Qt reports one run itself: AccessibleLineEdit, kept only for that, can go, and this test
// with it.
TEST(QtsOwnLineEdit, StillDoesNotReportTheTextAsOneRun)
{
    // Qt asks the newest factory first: without ours for a moment, Qt's own answers.
    QAccessible::removeFactory(&korvanta::accessibleInterface);
    QLineEdit field;
    field.setText(QStringLiteral("24.7f3e1ff1-12345678"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&field);
    QAccessible::installFactory(&korvanta::accessibleInterface);
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(dynamic_cast<korvanta::AccessibleLineEdit*>(face), nullptr) << "not Qt's own interface";
    QAccessibleTextInterface* textFace = face->textInterface();
    ASSERT_NE(textFace, nullptr);
    const int length = static_cast<int>(field.text().size());
    ASSERT_EQ(textFace->characterCount(), length);
    QStringList runs;
    bool oneRunEverywhere = true;
    for (int offset : {0, 7, length - 1, length}) {
        int start = -2;
        int end = -2;
        textFace->attributes(offset, &start, &end);
        runs << QStringLiteral("%1: %2-%3").arg(offset).arg(start).arg(end);
        oneRunEverywhere = oneRunEverywhere && start == 0 && end == length;
    }
    EXPECT_FALSE(oneRunEverywhere) << "Qt " << qVersion() << " reports a line edit's text as one run ("
                                   << runs.join(QStringLiteral(", ")).toStdString()
                                   << "): AccessibleLineEdit and this test can go";
}

// The page stack and the status bar hold nothing to read: both are layout only, which
// screen readers pass over (a "layered pane" and an empty "status bar" otherwise).
TEST_F(WindowLayout, PageStackAndStatusBarAreLayoutOnly)
{
    auto* pages = widget<QTabWidget>("PageControl1");
    ASSERT_NE(pages, nullptr);
    QWidget* stack = pages->currentWidget()->parentWidget();
    ASSERT_NE(stack, nullptr);
    for (QObject* container : {static_cast<QObject*>(stack), static_cast<QObject*>(widget<QStatusBar>("StatusBar1"))}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(container);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::Client) << container->metaObject()->className();
    }
    // Arriving on the tab list tells how many pages there are and names them.
    auto* announcer = widget<QWidget>("Announcer");
    ASSERT_NE(announcer, nullptr);
    pages->tabBar()->setFocus(Qt::TabFocusReason);
    const QString count = QStringLiteral("共2页：Korvanta、关于");
    EXPECT_TRUE(waitUntil([&] { return announcer->accessibleName() == count; }))
        << announcer->accessibleName().toStdString();
}

TEST_F(WindowLayout, FontIsThirteenPixelYaHeiWithCjkFallbacks)
{
    const QFont face = form->font();
    EXPECT_EQ(face.pixelSize(), 13);
    EXPECT_EQ(face.families(), (QStringList{"Microsoft YaHei", "Noto Sans CJK SC", "WenQuanYi Micro Hei"}));
    for (const char* name : {"Button6", "Label3", "Edit_ApiKey", "Memo1"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(widget<QWidget>(name)->font().pixelSize(), 13);
    }
}

// ---------------------------------------------------------------------------------------
// Keyboard: tab order, first focus, no default button.

using WindowKeyboard = FormTest;

// The control that holds the focus, named as the layout names it (a page control's tab
// bar stands for the page control).
QString focusedName()
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return QStringLiteral("<none>");
    if (qobject_cast<QTabBar*>(focused) && focused->parentWidget())
        return focused->parentWidget()->objectName();
    return focused->objectName();
}

TEST_F(WindowKeyboard, FirstFocusOnExitThenTabFollowsTheLayoutsOrder)
{
    EXPECT_EQ(focusedName(), QStringLiteral("Button1"));

    // Button7 and Edit_SoftVer are hidden and skipped; the order inside GroupBox2 is the
    // layout's, not the visual top-to-bottom one.
    const QStringList forward = {"Button2",    "PageControl1", "Edit_ApiKey", "Button5", "Button6", "Edit_SecretKey",
                                 "Edit_token", "Button3",      "Button4",     "Memo1",   "Button1"};
    QStringList seen;
    for (int i = 0; i < forward.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << focusedName();
    }
    EXPECT_EQ(seen, forward);

    QStringList backward;
    for (int i = 0; i < forward.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        backward << focusedName();
    }
    QStringList expectedBack = forward;
    std::reverse(expectedBack.begin(), expectedBack.end());
    expectedBack.removeFirst();
    expectedBack << "Button1";
    EXPECT_EQ(backward, expectedBack);
}

TEST_F(WindowKeyboard, EnterAndEscapeInAFieldClickNoButton)
{
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    // With both keys empty, a click on either token button would open a box; Exit would close.
    ModalCatcher catcher;
    for (const char* name : {"Edit_ApiKey", "Edit_SecretKey", "Edit_token", "Memo1"}) {
        SCOPED_TRACE(name);
        auto* field = widget<QWidget>(name);
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::TabFocusReason);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(form->windowHandle(), key);
    }
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(form.get(), key);
    QTest::qWait(50);
    EXPECT_TRUE(catcher.boxes().empty()) << catcher.texts().join(" | ").toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(widget<QLineEdit>("Edit_ApiKey")->text().isEmpty());
    EXPECT_TRUE(widget<QLineEdit>("Edit_SecretKey")->text().isEmpty());
}

// A focused button is the active one: Enter clicks it, as Space does. Each row tells the
// click by what its command leaves behind.
struct EnterCase {
    const char* button;
    std::function<void(TForm1&)> prepare;
    std::function<bool(TForm1&, const ModalCatcher&)> clicked;
};

QString fieldText(TForm1& window, const char* name)
{
    return window.findChild<QLineEdit*>(QString::fromLatin1(name))->text();
}

using EnterOnButtonTest = FormTest;

TEST_F(EnterOnButtonTest, ClicksTheFocusedButton)
{
    const auto pasteText = [](TForm1&) { QGuiApplication::clipboard()->setText(QStringLiteral("XY")); };
    const EnterCase cases[] = {
        {"Button1", [](TForm1&) {}, [](TForm1& w, const ModalCatcher&) { return !w.isVisible(); }},
        {"Button3", pasteText,
         [](TForm1& w, const ModalCatcher&) { return fieldText(w, "Edit_ApiKey") == QStringLiteral("XY"); }},
        {"Button4", pasteText,
         [](TForm1& w, const ModalCatcher&) { return fieldText(w, "Edit_SecretKey") == QStringLiteral("XY"); }},
        {"Button5",
         [](TForm1& w) {
             w.findChild<QLineEdit*>(QStringLiteral("Edit_token"))->setText(QStringLiteral("tok"));
             QGuiApplication::clipboard()->setText(QStringLiteral("other"));
         },
         [](TForm1&, const ModalCatcher&) { return QGuiApplication::clipboard()->text() == QStringLiteral("tok"); }},
        {"Button6", [](TForm1&) {},
         [](TForm1&, const ModalCatcher& catcher) {
             return catcher.texts() == QStringList{QStringLiteral("请填写ApiKey.")};
         }},
    };
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        for (const EnterCase& c : cases) {
            SCOPED_TRACE(std::string(c.button) + (key == Qt::Key_Enter ? " Enter" : " Return"));
            makeForm();
            c.prepare(*form);
            ModalCatcher catcher;
            auto* button = widget<QPushButton>(c.button);
            ASSERT_NE(button, nullptr);
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(form->windowHandle(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_TRUE(waitUntil([&] { return c.clicked(*form, catcher); }, std::chrono::seconds(2)));
        }
    }
    // The update button too, with the shell's handler caught.
    makeForm();
    UrlCatcher shell;
    widget<QPushButton>("Button2")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(shell.opened.size(), 1);
}

// ---------------------------------------------------------------------------------------
// The About page from the keyboard.

TEST_F(WindowKeyboard, SwitchingToTheAboutPagePutsTheFocusOnTheAddress)
{
    auto* pages = widget<QTabWidget>("PageControl1");
    auto* address = widget<QLabel>("Label1");
    auto* apiKey = widget<QLineEdit>("Edit_ApiKey");
    ASSERT_TRUE(pages && address && apiKey);

    // Ctrl+Tab from a field of the main page, and back.
    apiKey->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), address);

    // The address is selectable from the keyboard, and copies as text.
    QTest::keyClick(form->windowHandle(), Qt::Key_Home);
    QTest::keyClick(form->windowHandle(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(address->selectedText(), address->text());
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(form->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address->text());

    QTest::keyClick(form->windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), apiKey);

    // The page button, clicked while the focus is on the main page.
    auto* tabs = pages->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), address);

    // Tab from the page buttons reaches the address, and goes on to the window's buttons.
    tabs->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(focusedName(), QStringLiteral("Label1"));
    QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(focusedName(), QStringLiteral("Button1"));
}

// ---------------------------------------------------------------------------------------
// Start-up's style.

TEST(StartUpStyle, MissingStyleShowsTheErrorBoxThenGoesOn)
{
    const QString sheet = qApp->styleSheet();
    ModalCatcher catcher;
    EXPECT_FALSE(korvanta::applyStyle(QStringLiteral("Nope")));
    ASSERT_EQ(catcher.boxes().size(), 1u);
    const ShownBox& box = catcher.boxes().front();
    EXPECT_EQ(box.title, QStringLiteral("Error"));
    EXPECT_EQ(box.text, QStringLiteral("Style 'Nope' not found"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("&Close")});
    EXPECT_TRUE(box.applicationModal);
    EXPECT_EQ(qApp->styleSheet(), sheet);  // the look in force is left alone
}

TEST(StartUpStyle, LunaIsFoundWithoutRegardToCase)
{
    ModalCatcher catcher;
    for (const char* name : {"Luna", "LUNA", "luna"}) {
        SCOPED_TRACE(name);
        qApp->setStyleSheet(QString());
        EXPECT_TRUE(korvanta::applyStyle(QString::fromLatin1(name)));
        EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QPushButton")));
    }
    EXPECT_TRUE(catcher.boxes().empty());
}

TEST(StartUpIcon, EveryWindowCarriesTheToolsIconInAllSizes)
{
    korvanta::applyApplicationIcon();
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    expectEveryIconSize(icon);
    EXPECT_EQ(QGuiApplication::desktopFileName(), QString::fromLatin1(identity::kAppId));
}

// ---------------------------------------------------------------------------------------
// The empty-key checks come before anything is made or sent.

// A listening socket that tells whether anyone connected.
class Listener {
public:
    Listener() { port_.listen(4); }
    std::string url() const { return port_.url("127.0.0.1"); }
    bool connected() const
    {
        pollfd waiting{port_.fd(), POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0;
    }

private:
    LoopbackPort port_;
};

struct EmptyKeyCase {
    const char* label;
    const char* button;
    const char* apiKey;
    const char* secretKey;
    const char* message;
};

void PrintTo(const EmptyKeyCase& c, std::ostream* os)
{
    *os << c.label;
}

class EmptyKeyTest : public FormTest, public testing::WithParamInterface<EmptyKeyCase> { };

TEST_P(EmptyKeyTest, ShowsItsMessageAndSendsNothing)
{
    const EmptyKeyCase& c = GetParam();
    Listener endpoint;
    makeForm(endpoint.url());
    widget<QLineEdit>("Edit_ApiKey")->setText(QString::fromUtf8(c.apiKey));
    widget<QLineEdit>("Edit_SecretKey")->setText(QString::fromUtf8(c.secretKey));
    widget<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("earlier reply"));
    widget<QLineEdit>("Edit_token")->setText(QStringLiteral("earlier token"));

    ModalCatcher catcher;
    click(c.button);

    ASSERT_EQ(catcher.boxes().size(), 1u) << catcher.texts().join(" | ").toStdString();
    const ShownBox& box = catcher.boxes().front();
    EXPECT_EQ(box.text, QString::fromUtf8(c.message));
    EXPECT_EQ(box.title, QStringLiteral(KORVANTA_SOFT_TITLE));
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(box.applicationModal);
    const QPoint offCentre = box.centre - QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2);

    EXPECT_FALSE(form->tokenRequestRunning());
    EXPECT_TRUE(widget<QPushButton>(c.button)->isEnabled());
    QTest::qWait(50);
    EXPECT_FALSE(endpoint.connected());
    EXPECT_EQ(widget<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("earlier reply"));
    EXPECT_EQ(widget<QLineEdit>("Edit_token")->text(), QStringLiteral("earlier token"));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, EmptyKeyTest,
    testing::Values(EmptyKeyCase{"both_empty_only_api_key_reported", "Button6", "", "", "请填写ApiKey."},
                    EmptyKeyCase{"api_key_empty", "Button6", "", "secret", "请填写ApiKey."},
                    EmptyKeyCase{"secret_key_empty", "Button6", "key", "", "请填写SecretKey."},
                    EmptyKeyCase{"pattern_button_both_empty", "Button7", "", "", "请填写ApiKey."},
                    EmptyKeyCase{"pattern_button_secret_empty", "Button7", "key", "", "请填写SecretKey."}),
    [](const testing::TestParamInfo<EmptyKeyCase>& row) { return std::string(row.param.label); });

// The hidden Button7 cannot be clicked with the mouse; its handler is reached through
// its clicked signal, which is what the layout wires.
using TokenButtons = FormTest;

TEST_F(TokenButtons, HiddenButtonIsWiredToItsHandler)
{
    ModalCatcher catcher;
    widget<QPushButton>("Button7")->click();
    EXPECT_EQ(catcher.texts(), QStringList{QStringLiteral("请填写ApiKey.")});
}

// ---------------------------------------------------------------------------------------
// Clipboard commands.

using ClipboardCommands = FormTest;

TEST_F(ClipboardCommands, PasteIntoAFieldNeverVisitedGoesToItsCaret)
{
    auto* apiKey = widget<QLineEdit>("Edit_ApiKey");
    apiKey->setText(QStringLiteral("key"));  // caret after the text
    QGuiApplication::clipboard()->setText(QStringLiteral("-more"));
    click("Button3");
    click("Button3");
    EXPECT_EQ(apiKey->text(), QStringLiteral("key-more-more"));
}

TEST_F(ClipboardCommands, PasteOfAnEmptyClipboardChangesNothing)
{
    auto* secret = widget<QLineEdit>("Edit_SecretKey");
    secret->setText(QStringLiteral("s3cret"));
    QGuiApplication::clipboard()->clear();
    click("Button4");
    EXPECT_EQ(secret->text(), QStringLiteral("s3cret"));
}

TEST_F(ClipboardCommands, CopyTokenSelectsAllAndPutsItOnTheClipboard)
{
    auto* token = widget<QLineEdit>("Edit_token");
    token->setText(QStringLiteral("24.6c5e1ff1\\07f0"));
    token->setCursorPosition(3);
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));

    click("Button5");

    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("24.6c5e1ff1\\07f0"));
    EXPECT_EQ(token->selectedText(), token->text());
    EXPECT_EQ(focusedName(), QStringLiteral("Button5"));
}

TEST_F(ClipboardCommands, CopyOfAnEmptyTokenLeavesTheClipboardAlone)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    click("Button5");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// A screen reader hears that a paste or a copy took place, though the focus stays on the
// button; a paste of nothing says nothing, a copy of nothing says that there is nothing.
TEST_F(ClipboardCommands, PasteAndCopyAreAnnounced)
{
    auto* announcer = widget<QWidget>("Announcer");
    ASSERT_NE(announcer, nullptr);
    EXPECT_FALSE(announcer->isVisible());
    EXPECT_EQ(announcer->size(), QSize(0, 0));  // never seen on screen

    const struct {
        const char* button;
        const char* clipboard;  // nullptr: empty
        const char* token;
        const char* announced;  // nullptr: the earlier announcement stays
    } steps[] = {
        {"Button3", nullptr, "", nullptr},       {"Button3", "k", "", "已粘贴"},
        {"Button5", "x", "", "没有Token可复制"}, {"Button5", "x", "tok", "已复制Token"},
        {"Button4", "s", "tok", "已粘贴"},
    };
    QString expected;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.button) + (step.clipboard ? step.clipboard : "<empty>"));
        if (step.clipboard)
            QGuiApplication::clipboard()->setText(QString::fromLatin1(step.clipboard));
        else
            QGuiApplication::clipboard()->clear();
        widget<QLineEdit>("Edit_token")->setText(QString::fromLatin1(step.token));
        click(step.button);
        if (step.announced)
            expected = QString::fromUtf8(step.announced);
        EXPECT_EQ(announcer->accessibleName(), expected);
        EXPECT_EQ(announcer->isVisible(), !expected.isEmpty());
    }
}

// The text a field's accessibility events may carry: the secret key field's never
// carries its characters, only as many mask characters.
TEST(AccessibleEventText, MasksWhatTheFieldMasks)
{
    QLineEdit field;
    const QString secret = QStringLiteral("s3cr\u00e9t\U0001F511");
    field.setEchoMode(QLineEdit::Normal);
    EXPECT_EQ(korvanta::accessibleEventText(field, secret), secret);
    for (QLineEdit::EchoMode mode : {QLineEdit::Password, QLineEdit::PasswordEchoOnEdit}) {
        SCOPED_TRACE(mode);
        field.setEchoMode(mode);
        const QString masked = korvanta::accessibleEventText(field, secret);
        EXPECT_EQ(masked.size(), secret.size());
        EXPECT_EQ(masked, QString(secret.size(), masked.front()));
        EXPECT_FALSE(secret.contains(masked.front()));
    }
    field.setEchoMode(QLineEdit::NoEcho);
    EXPECT_EQ(korvanta::accessibleEventText(field, secret), QString());
}

// ---------------------------------------------------------------------------------------
// Update link and exit.

struct UpdateCase {
    const char* label;
    const char* version;  // nullptr: the layout's version
    const char* link;
};

void PrintTo(const UpdateCase& c, std::ostream* os)
{
    *os << c.label;
}

class UpdateLinkTest : public FormTest, public testing::WithParamInterface<UpdateCase> { };

TEST_P(UpdateLinkTest, CarriesNameAndVersionOfTheMomentOfTheClick)
{
    const UpdateCase& c = GetParam();
    if (c.version)
        widget<QLineEdit>("Edit_SoftVer")->setText(QString::fromUtf8(c.version));
    UrlCatcher shell;
    click("Button2");
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_EQ(shell.opened.front(), QUrl(QString::fromUtf8(c.link), QUrl::TolerantMode));
    EXPECT_EQ(shell.opened.front().host(), QStringLiteral(KORVANTA_MAKER_HOST));
    EXPECT_EQ(shell.opened.front().path(), QStringLiteral("/"));
}

INSTANTIATE_TEST_SUITE_P(Versions, UpdateLinkTest,
                         testing::Values(UpdateCase{"layout_version", nullptr,
                                                    "http://" KORVANTA_MAKER_HOST "/?v=Velmorin" KORVANTA_SHOWN_VERSION},
                                         UpdateCase{"version_changed_before_the_click", "2.0.7",
                                                    "http://" KORVANTA_MAKER_HOST "/?v=Velmorin2.0.7"},
                                         UpdateCase{"version_text_not_escaped", "3.0&x=1",
                                                    "http://" KORVANTA_MAKER_HOST "/?v=Velmorin3.0&x=1"}),
                         [](const testing::TestParamInfo<UpdateCase>& row) { return std::string(row.param.label); });

TEST_F(UpdateLinkTest, VersionFieldIsReadAtEachClick)
{
    UrlCatcher shell;
    click("Button2");
    widget<QLineEdit>("Edit_SoftVer")->setText(QStringLiteral("9.9"));
    click("Button2");
    ASSERT_EQ(shell.opened.size(), 2);
    EXPECT_EQ(shell.opened[0].query(), QStringLiteral("v=Velmorin" KORVANTA_SHOWN_VERSION));
    EXPECT_EQ(shell.opened[1].query(), QStringLiteral("v=Velmorin9.9"));
}

using ExitCommand = FormTest;

TEST_F(ExitCommand, ClosesTheWindowAndSoEndsTheEventLoop)
{
    ModalCatcher catcher;
    QTimer giveUp;
    bool gaveUp = false;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&gaveUp] {
        gaveUp = true;
        QCoreApplication::exit(1);
    });
    giveUp.start(10000);
    QTimer::singleShot(0, form.get(), [this] { click("Button1"); });

    const int result = QApplication::exec();  // as start-up runs it

    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(catcher.boxes().empty());  // no confirmation
}

}  // namespace
}  // namespace korvanta::test
