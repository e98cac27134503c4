// The window as a desktop user meets it: pages inset in the page control, the first-line
// rule of the key fields' paste, a visible focus cue on every focusable control, the
// message box in the window's look, Memo1's bevel and idle scroll bar, and captions that
// fit at every scale factor.

#include "Application.h"
#include "GuiSupport.h"
#include "MessageBox.h"
#include "SingleLinePaste.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvanta::test {
namespace {

// ---------------------------------------------------------------------------------------
// The pages sit inside the page control: 401 x 308 at 4, 33 of the window.

using PageInset = FormTest;

TEST_F(PageInset, GroupBoxesAndTheAboutLabelSitWhereTheLayoutPutsThemInTheWindow)
{
    auto* pages = widget<QTabWidget>("PageControl1");
    ASSERT_NE(pages, nullptr);
    const struct {
        const char* name;
        int page;
        QRect inWindow;
    } table[] = {
        {"TabSheet1", 0, {4, 33, 401, 308}},  {"GroupBox2", 0, {4, 33, 401, 182}},
        {"GroupBox1", 0, {4, 215, 401, 126}}, {"Memo1", 0, {6, 236, 397, 103}},
        {"TabSheet2", 1, {4, 33, 401, 308}},  {"Label1", 1, {127, 153, 0, 19}},  // its width follows the address
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        pages->setCurrentIndex(row.page);
        QApplication::processEvents();
        auto* control = widget<QWidget>(row.name);
        ASSERT_NE(control, nullptr);
        const QRect inWindow(control->mapTo(form.get(), QPoint(0, 0)), control->size());
        EXPECT_EQ(inWindow.topLeft(), row.inWindow.topLeft());
        if (row.inWindow.width()) {
            EXPECT_EQ(inWindow.size(), row.inWindow.size());
        }
        EXPECT_EQ(inWindow.height(), row.inWindow.height());
        // The page ends 4 px short of the page control's right and bottom edges.
        EXPECT_LE(inWindow.right(), pages->geometry().right() - 4);
        EXPECT_LE(inWindow.bottom(), pages->geometry().bottom() - 4);
    }
}

// ---------------------------------------------------------------------------------------
// Paste into a key field: every way in (the field's paste button and the field's own
// commands) x every clipboard x every place the paste lands (the caret anywhere, or a
// selection) puts the clipboard's text up to its first line break there, and moves no focus.

struct ClipboardCase {
    const char* label;
    const char* clipboard;
    const char* inserted;
};

void PrintTo(const ClipboardCase& c, std::ostream* os)
{
    *os << c.label;
}

// The ways in: the paste buttons and the fields' own commands.
enum class Way { Button, CtrlV, ShiftInsert, ContextMenu };

// Where the paste lands: the field's text and its caret, or a selection (start >= 0).
struct Landing {
    const char* name;
    const char* before;
    int caret;
    int selectionStart;
    int selectionLength;
};

class PasteTest : public FormTest, public testing::WithParamInterface<ClipboardCase> {
protected:
    void paste(Way way, const char* button, QLineEdit* field)
    {
        switch (way) {
        case Way::Button:
            click(button);
            break;
        case Way::CtrlV:
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            break;
        case Way::ShiftInsert:
            QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
            break;
        case Way::ContextMenu: {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(field, &event);
            QMenu* menu = nullptr;
            ASSERT_TRUE(waitUntil([&menu] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (auto* shown = qobject_cast<QMenu*>(top); shown && shown->isVisible())
                        menu = shown;
                }
                return menu != nullptr;
            }));
            QAction* action = nullptr;
            for (QAction* entry : menu->actions()) {
                if (entry->text().startsWith(QLatin1String("&Paste")))
                    action = entry;
            }
            ASSERT_NE(action, nullptr);
            ASSERT_TRUE(action->isEnabled());
            action->trigger();
            menu->close();
            break;
        }
        }
    }
};

TEST_P(PasteTest, EveryWayInTakesTheFirstLineAtTheCaretOrOverTheSelection)
{
    const ClipboardCase& c = GetParam();
    const QString inserted = QString::fromUtf8(c.inserted);
    const struct {
        const char* button;
        const char* field;
    } targets[] = {{"Button3", "Edit_ApiKey"}, {"Button4", "Edit_SecretKey"}};
    const struct {
        Way way;
        const char* name;
    } ways[] = {{Way::Button, "button"},
                {Way::CtrlV, "Ctrl+V"},
                {Way::ShiftInsert, "Shift+Insert"},
                {Way::ContextMenu, "context menu"}};
    const Landing landings[] = {
        {"into an empty field", "", 0, -1, 0},
        {"at the caret in the middle", "abcdef", 3, -1, 0},
        {"at the caret at the start", "abcdef", 0, -1, 0},
        {"at the caret at the end", "abcdef", 6, -1, 0},
        {"over a partial selection", "abcdef", 0, 1, 2},
        {"over the whole text", "abcdef", 0, 0, 6},
    };

    for (const auto& target : targets) {
        auto* field = widget<QLineEdit>(target.field);
        ASSERT_NE(field, nullptr);
        for (const auto& way : ways) {
            for (const Landing& landing : landings) {
                SCOPED_TRACE(std::string(target.field) + " by " + way.name + " " + landing.name);
                const QString before = QString::fromUtf8(landing.before);
                // The user works in the field, then pastes (or goes to the button with the mouse).
                field->setText(before);
                field->setFocus();
                field->setCursorPosition(landing.caret);
                if (landing.selectionStart >= 0)
                    field->setSelection(landing.selectionStart, landing.selectionLength);
                QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
                QWidget* focused = way.way == Way::Button ? widget<QWidget>(target.button) : field;

                paste(way.way, target.button, field);

                const int at = landing.selectionStart >= 0 ? landing.selectionStart : landing.caret;
                const int replaced = landing.selectionStart >= 0 ? landing.selectionLength : 0;
                EXPECT_EQ(field->text(), before.left(at) + inserted + before.mid(at + replaced));
                EXPECT_FALSE(field->text().contains(QLatin1Char('\n')) || field->text().contains(QLatin1Char('\r')));
                EXPECT_EQ(QApplication::focusWidget(), focused);  // the paste moves no focus
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clipboards, PasteTest,
                         testing::Values(ClipboardCase{"plain", "XY", "XY"},
                                         ClipboardCase{"trailing_lf", "key\n", "key"},
                                         ClipboardCase{"trailing_crlf", "key\r\n", "key"},
                                         ClipboardCase{"two_lines_lf", "a\nb", "a"},
                                         ClipboardCase{"two_lines_cr", "a\rb", "a"},
                                         ClipboardCase{"leading_lf_inserts_nothing", "\nkey", ""},
                                         ClipboardCase{"cjk_and_spaces_kept", " 密钥 x\nrest", " 密钥 x"}),
                         [](const testing::TestParamInfo<ClipboardCase>& row) { return std::string(row.param.label); });

TEST(FirstLine, StopsAtTheFirstBreakOfEitherKind)
{
    EXPECT_EQ(korvanta::firstLine(QString()), QString());
    EXPECT_EQ(korvanta::firstLine(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(korvanta::firstLine(QStringLiteral("ab\r\ncd\ref")), QStringLiteral("ab"));
    EXPECT_EQ(korvanta::firstLine(QStringLiteral("ab\n\rcd")), QStringLiteral("ab"));
    EXPECT_EQ(korvanta::firstLine(QStringLiteral("\r")), QString());
}

using FirstLinePasteLimits = FormTest;

TEST_F(FirstLinePasteLimits, ReadOnlyTokenAndEmptyClipboardTakeNothing)
{
    auto* token = widget<QLineEdit>("Edit_token");
    token->setText(QStringLiteral("tok"));
    token->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ny"));
    QTest::keyClick(token, Qt::Key_V, Qt::ControlModifier);
    korvanta::pasteFirstLine(*token);
    EXPECT_EQ(token->text(), QStringLiteral("tok"));

    // No text on the clipboard at all: a selection in a key field stays.
    auto* apiKey = widget<QLineEdit>("Edit_ApiKey");
    apiKey->setText(QStringLiteral("key"));
    apiKey->setFocus();
    apiKey->selectAll();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(apiKey, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(apiKey->text(), QStringLiteral("key"));
}

// ---------------------------------------------------------------------------------------
// Focus cue. Each focusable control is drawn unfocused and focused; the cue must change
// enough pixels, each by enough contrast, to be seen at a glance. The bar is the focus
// appearance rule of WCAG 2.2 (2.4.13): the pixels whose colour changes by a contrast
// ratio of at least 3:1 against their unfocused colour must cover at least the area of a
// 2 px thick line around the control, 4 * (w + h) - 16 pixels for a w x h control. That is
// the size of cue the rule's authors found visible to people with low vision without
// magnification; a cue meeting it on every control is as visible as a cue needs to be.
// The old cue (a 1 px rim going from #003c74 to #2c62d4, a ratio of 2:1) changed no
// pixel by 3:1.

double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Pixels of `area` that differ by at least 3:1 between the two pictures.
int pixelsChangedBy3To1(const QImage& unfocused, const QImage& focused, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (contrast(unfocused.pixel(x, y), focused.pixel(x, y)) >= 3.0)
                ++count;
        }
    }
    return count;
}

using FocusCue = FormTest;

TEST_F(FocusCue, EveryFocusableControlShowsAClearCue)
{
    const char* names[] = {"Button1",        "Button2",    "PageControl1", "Edit_ApiKey", "Button5", "Button6",
                           "Edit_SecretKey", "Edit_token", "Button3",      "Button4",     "Memo1"};
    auto* elsewhere = widget<QLineEdit>("Edit_SoftVer");  // hidden: the focus leaves every shown control
    ASSERT_NE(elsewhere, nullptr);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        QWidget* control = widget<QWidget>(name);
        ASSERT_NE(control, nullptr);
        QRect cueArea = control->rect();
        if (auto* pages = qobject_cast<QTabWidget*>(control)) {
            control = pages->tabBar();  // the page control takes the focus on its page buttons
            cueArea = pages->tabBar()->tabRect(pages->currentIndex()).marginsRemoved(QMargins(2, 2, 2, 3));
        } else if (qobject_cast<QPlainTextEdit*>(control)) {
            cueArea = control->rect().marginsRemoved(QMargins(1, 1, 1, 1));  // the space around the bevel
        }

        control->window()->setFocus();
        control->clearFocus();
        QApplication::processEvents();
        ASSERT_FALSE(control->hasFocus());
        const QImage unfocused = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(control->hasFocus());
        const QImage focused = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(unfocused.size(), focused.size());

        const int needed = 4 * (cueArea.width() + cueArea.height()) - 16;
        const int changed = pixelsChangedBy3To1(unfocused, focused, cueArea);
        EXPECT_GE(changed, needed) << cueArea.width() << "x" << cueArea.height();
        std::printf("focus cue %-15s %4d pixels changed by 3:1 or more, %4d needed\n", name, changed, needed);
    }
    (void)elsewhere;
}

// ---------------------------------------------------------------------------------------
// The message box in the window's look.

using MessageBoxLook = FormTest;

TEST_F(MessageBoxLook, WindowFaceComfortableMarginsAndAFullSizeOk)
{
    struct Seen {
        QRgb face = 0;
        QSize size;
        QRect text;
        QSize ok;
        QFont font;
        bool caught = false;
    } seen;
    ModalCatcher catcher([&seen](QMessageBox& box) {
        seen.caught = true;
        const QImage picture = box.grab().toImage();
        seen.face = picture.pixel(2, 2);
        seen.size = box.size();
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        const QMargins inside = label->contentsMargins();
        seen.text = QRect(label->mapTo(&box, QPoint(0, 0)), label->size()).marginsRemoved(inside);
        seen.ok = box.buttons().value(0)->size();
        seen.font = label->font();
    });
    korvanta::showMessage(QStringLiteral("请填写ApiKey."));
    ASSERT_TRUE(seen.caught);

    EXPECT_EQ(QColor(seen.face), QColor(0xec, 0xe9, 0xd8)) << QColor(seen.face).name().toStdString();
    EXPECT_GE(seen.text.left(), 12);
    EXPECT_GE(seen.text.top(), 12);
    EXPECT_GE(seen.size.width() - seen.text.right(), 12);
    EXPECT_GE(seen.size.width(), 180);  // was 122 x 67
    EXPECT_GE(seen.size.height(), 80);
    EXPECT_EQ(seen.ok, QSize(75, 25));
    EXPECT_EQ(seen.font.pixelSize(), 13);
    EXPECT_EQ(seen.font.families(), korvanta::windowFont().families());
}

// ---------------------------------------------------------------------------------------
// Memo1: a bevel, and an empty track while there is nothing to scroll.

using MemoLook = FormTest;

TEST_F(MemoLook, BevelledWithTheFaceAroundIt)
{
    auto* memo = widget<QPlainTextEdit>("Memo1");
    ASSERT_NE(memo, nullptr);
    widget<QPushButton>("Button1")->setFocus();
    QApplication::processEvents();
    const QImage picture = form->grab(QRect(memo->mapTo(form.get(), QPoint(0, 0)), memo->size())).toImage();
    const QRgb face = qRgb(0xec, 0xe9, 0xd8);
    const QRgb shadow = qRgb(0xac, 0xa8, 0x99);
    const QRgb highlight = qRgb(0xff, 0xff, 0xff);
    const int w = picture.width();
    const int h = picture.height();
    const int midX = w / 3;  // clear of the scroll bar
    const int midY = h / 2;
    // Spaced outer bevel: the face colour; then the 2 px sunken bevel.
    EXPECT_EQ(picture.pixel(midX, 0), face);
    EXPECT_EQ(picture.pixel(0, midY), face);
    EXPECT_EQ(picture.pixel(midX, h - 1), face);
    EXPECT_EQ(picture.pixel(w - 1, midY), face);
    for (int d : {1, 2}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(picture.pixel(midX, d), shadow);
        EXPECT_EQ(picture.pixel(d, midY), shadow);
        EXPECT_EQ(picture.pixel(midX, h - 1 - d), highlight);
        EXPECT_EQ(picture.pixel(w - 1 - d, midY), highlight);
    }
}

TEST_F(MemoLook, ScrollBarShowsAnEmptyTrackUntilThereIsSomethingToScroll)
{
    auto* memo = widget<QPlainTextEdit>("Memo1");
    ASSERT_NE(memo, nullptr);
    QScrollBar* bar = memo->verticalScrollBar();
    const auto middleRow = [bar] {
        QApplication::processEvents();
        const QImage picture = bar->grab().toImage();
        QSet<QRgb> colours;
        for (int y = picture.height() / 4; y < picture.height() * 3 / 4; ++y)
            colours.insert(picture.pixel(picture.width() / 2, y));
        return colours;
    };
    const QSet<QRgb> track{qRgb(0xf3, 0xf1, 0xec)};

    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_EQ(middleRow(), track);

    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("line %1").arg(i);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    QApplication::processEvents();
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_NE(middleRow(), track);  // a handle now

    memo->clear();
    QApplication::processEvents();
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_EQ(middleRow(), track);
}

// ---------------------------------------------------------------------------------------
// Scale factors. The window tests also run with QT_SCALE_FACTOR at 1.25, 1.5 and 2: the
// window scales as a whole (its layout in pixels of 96 dpi, drawn at the factor), and no
// caption is clipped: each label's and button's text advance fits its contents rectangle.

// QTabBar's style option is filled by a protected member; this opens it.
struct TabBarOptions : QTabBar {
    using QTabBar::initStyleOption;
};

double scaleFactor()
{
    bool ok = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok ? factor : 1.0;
}

using ScaledWindow = FormTest;

TEST_F(ScaledWindow, ScalesAsAWhole)
{
    const double factor = scaleFactor();
    EXPECT_DOUBLE_EQ(form->devicePixelRatioF(), factor);
    EXPECT_EQ(form->size(), QSize(409, 401));
    const QPixmap picture = form->grab();
    EXPECT_EQ(picture.size(), QSize(qRound(409 * factor), qRound(401 * factor)));
    EXPECT_EQ(widget<QWidget>("GroupBox2")->mapTo(form.get(), QPoint(0, 0)), QPoint(4, 33));
}

TEST_F(ScaledWindow, NoCaptionIsClipped)
{
    SCOPED_TRACE(scaleFactor());
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        for (const bool focused : {false, true}) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            if (focused)
                option.state |= QStyle::State_HasFocus;
            const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QFontMetricsF metrics(button->font(), button);
            EXPECT_LE(metrics.horizontalAdvance(button->text()), contents.width()) << focused;
            EXPECT_LE(metrics.height(), contents.height() + 1) << focused;  // ascent and descent, one pixel of leading
        }
    }
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->objectName().startsWith(QLatin1String("Label")))
            continue;
        SCOPED_TRACE(label->objectName().toStdString());
        const QFontMetricsF metrics(label->font(), label);
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width());
        EXPECT_LE(metrics.height(), label->contentsRect().height());
    }
    QTabBar* tabs = widget<QTabWidget>("PageControl1")->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        QStyleOptionTab option;
        (tabs->*&TabBarOptions::initStyleOption)(&option, i);
        const QRect text = tabs->style()->subElementRect(QStyle::SE_TabBarTabText, &option, tabs);
        const QFontMetricsF metrics(tabs->font(), tabs);
        EXPECT_LE(metrics.horizontalAdvance(tabs->tabText(i)), text.width());
        EXPECT_EQ(option.text, tabs->tabText(i));  // not elided
    }
}

}  // namespace
}  // namespace korvanta::test
