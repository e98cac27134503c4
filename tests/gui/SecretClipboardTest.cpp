// The token on the clipboard: 复制Token and the token field's own copies offer the text
// marked secret, a paste anywhere still gets the whole token, and the window's end leaves
// an empty text where the token still was and anything copied since where it was not.
// (On a real X server with a clipboard manager, and on Wayland: clipboard_quit.sh and
// tests/wayland/smoke.sh.)

#include "SecretClipboard.h"
#include "GuiSupport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

namespace korvanta::test {
namespace {

const QString kToken = QStringLiteral("24.6c5e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-8574074");
const QString kHintType = QString::fromLatin1(korvanta::kSecretHintType);

QClipboard* clipboard()
{
    return QGuiApplication::clipboard();
}

QStringList sortedFormats(const QMimeData* data)
{
    QStringList formats = data ? data->formats() : QStringList();
    formats.sort();
    return formats;
}

// What the clipboard holds after the token was offered marked: the text, whole, and the mark.
void expectMarkedToken(const QString& token)
{
    const QMimeData* data = clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(sortedFormats(data), (QStringList{QStringLiteral("text/plain"), kHintType}));
    EXPECT_EQ(data->data(kHintType), QByteArray("secret"));
    EXPECT_EQ(data->data(QStringLiteral("text/plain")), token.toUtf8());
    EXPECT_EQ(clipboard()->text(), token);
}

class SecretCopy : public FormTest {
protected:
    QLineEdit* tokenField() const { return widget<QLineEdit>("Edit_token"); }
    void showToken(const QString& token) const
    {
        tokenField()->setText(token);
        tokenField()->setCursorPosition(3);
    }
};

// ---------------------------------------------------------------------------------------
// What 复制Token offers, and pastes of it elsewhere.

TEST_F(SecretCopy, CopyOffersTheWholeTokenAsTextWithTheSecretMark)
{
    // The product's kind of token, and one with a backslash, a non-Latin script and a
    // character outside the BMP, which must reach a paste as they are.
    for (const QString& token : {kToken, QStringLiteral("24.\\07f0-令牌-\U0001F511")}) {
        SCOPED_TRACE(token.toStdString());
        showToken(token);
        clipboard()->setText(QStringLiteral("something else"));

        click("Button5");

        expectMarkedToken(token);
        // What the user sees stays: the whole token selected, the focus on the button.
        EXPECT_EQ(tokenField()->selectedText(), token);
        EXPECT_EQ(QApplication::focusWidget(), widget<QWidget>("Button5"));
        EXPECT_EQ(widget<QWidget>("Announcer")->accessibleName(), QStringLiteral("已复制Token"));

        // Pasted into an edit elsewhere, into the window's own key field and into Memo1.
        QLineEdit elsewhere;
        elsewhere.paste();
        EXPECT_EQ(elsewhere.text(), token);
        auto* apiKey = widget<QLineEdit>("Edit_ApiKey");
        apiKey->clear();
        click("Button3");
        EXPECT_EQ(apiKey->text(), token);
        auto* memo = widget<QPlainTextEdit>("Memo1");
        memo->clear();
        memo->paste();
        EXPECT_EQ(memo->toPlainText(), token);
    }
}

// The token field's own ways to copy its text go through the same mark.
TEST_F(SecretCopy, TheTokenFieldsOwnCopyIsMarkedToo)
{
    const struct {
        const char* name;
        std::function<void(QLineEdit&)> copy;
    } ways[] = {
        {"Ctrl+C", [](QLineEdit& field) { QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier); }},
        {"Ctrl+Insert", [](QLineEdit& field) { QTest::keyClick(&field, Qt::Key_Insert, Qt::ControlModifier); }},
        {"context menu",
         [](QLineEdit& field) {
             std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
             QAction* copy = nullptr;
             for (QAction* entry : menu->actions()) {
                 if (entry->text().startsWith(QLatin1String("&Copy")))
                     copy = entry;
             }
             ASSERT_NE(copy, nullptr);
             copy->trigger();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        showToken(kToken);
        clipboard()->setText(QStringLiteral("something else"));
        tokenField()->setFocus();
        tokenField()->setSelection(3, 10);

        way.copy(*tokenField());

        expectMarkedToken(kToken.mid(3, 10));
        // A text that another field copies is no token: it stays as it was copied.
        auto* apiKey = widget<QLineEdit>("Edit_ApiKey");
        apiKey->setText(QStringLiteral("ApiKeyText"));
        apiKey->setFocus();
        apiKey->selectAll();
        QTest::keyClick(apiKey, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(sortedFormats(clipboard()->mimeData()), QStringList{QStringLiteral("text/plain")});
        EXPECT_EQ(clipboard()->text(), QStringLiteral("ApiKeyText"));
    }
}

TEST(SecretText, HoldsTheTextAndTheMarkOnly)
{
    const std::unique_ptr<QMimeData> data(korvanta::secretText(QStringLiteral("tok")));
    EXPECT_EQ(sortedFormats(data.get()), (QStringList{QStringLiteral("text/plain"), kHintType}));
    EXPECT_EQ(data->text(), QStringLiteral("tok"));
    EXPECT_EQ(data->data(kHintType), QByteArray("secret"));
}

// ---------------------------------------------------------------------------------------
// The window's end: every way it goes x what happened on the clipboard since the copy.

enum class End { ExitButton, CloseBox, WindowDestroyed };

TEST_F(SecretCopy, TheEndBlanksTheTokenAndKeepsWhatWasCopiedSince)
{
    const auto copyFrom = [this](const char* name) {
        auto* field = widget<QLineEdit>(name);
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    };
    const struct {
        const char* label;
        std::function<void()> since;  // after 复制Token, before the window ends
        QString left;                 // the clipboard's text after the end
    } cases[] = {
        {"nothing since", [] {}, QString()},
        {"copied again", [this] { click("Button5"); }, QString()},
        {"copied from the token field", [&] { copyFrom("Edit_token"); }, QString()},
        {"copied from a key field",
         [&] {
             widget<QLineEdit>("Edit_ApiKey")->setText(QStringLiteral("copied-key"));
             copyFrom("Edit_ApiKey");
         },
         QStringLiteral("copied-key")},
        {"copied elsewhere", [] { clipboard()->setText(QStringLiteral("from elsewhere")); },
         QStringLiteral("from elsewhere")},
    };
    const struct {
        End end;
        const char* name;
    } ends[] = {{End::ExitButton, "退出"}, {End::CloseBox, "close box"}, {End::WindowDestroyed, "destroyed"}};

    for (const auto& end : ends) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(end.name) + ", " + c.label);
            makeForm();
            showToken(kToken);
            click("Button5");
            c.since();

            switch (end.end) {
            case End::ExitButton:
                click("Button1");
                break;
            case End::CloseBox:
                form->close();
                break;
            case End::WindowDestroyed:
                form.reset();
                break;
            }

            EXPECT_EQ(clipboard()->text(), c.left);
            if (c.left.isEmpty()) {  // an empty text, not an empty clipboard
                EXPECT_EQ(sortedFormats(clipboard()->mimeData()), QStringList{QStringLiteral("text/plain")});
            }
            form.reset();  // a closed window going later changes nothing more
            EXPECT_EQ(clipboard()->text(), c.left);
        }
    }
}

// Nothing of Korvanta's on the clipboard: the end leaves it alone.
TEST_F(SecretCopy, TheEndLeavesAClipboardItNeverFilledAlone)
{
    clipboard()->setText(QStringLiteral("kept"));
    click("Button5");  // no token: nothing copied
    EXPECT_EQ(widget<QWidget>("Announcer")->accessibleName(), QStringLiteral("没有Token可复制"));
    click("Button1");
    form.reset();
    EXPECT_EQ(clipboard()->text(), QStringLiteral("kept"));
}

}  // namespace
}  // namespace korvanta::test
