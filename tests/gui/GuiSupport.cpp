// What the window tests share: the real TForm1 made against a loopback endpoint, the bare
// layout to compare with, and the catchers for modal boxes and opened links.

#include "GuiSupport.h"

#include "KorvantaIdentity.h"
#include "TokenSession.h"
#include "ui_Unit1.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <utility>

// Drives a real window from within the test and turns what it shows into values a test can
// compare. The fixture makes and activates the form, clicks go to buttons found by name, and
// waitUntil keeps events running until a condition holds. A click that opens a message box does
// not return until the box closes, so a ModalCatcher must exist beforehand: its timer still fires
// inside the box's event loop, records the box and presses its first button.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& texts, std::ostream* os)
{
    *os << '{';
    // A list of a and b prints as {"a", "b"}, and an empty list as {}.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(texts[i], os);
    }
    *os << '}';
}

namespace korvanta::test {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before any waiting, so one that already holds returns without
    // running events; past the limit it gets one last test.
    while (!done()) {
        if (clock.elapsed() > limit.count())
            return done();
        QTest::qWait(5);
    }
    return true;
}

ModalCatcher::ModalCatcher(std::function<void(QMessageBox& box)> look) : look_(std::move(look))
{
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &ModalCatcher::poll);
    timer_.start();
}

QStringList ModalCatcher::texts() const
{
    QStringList all;
    for (const ShownBox& box : boxes_)
        all << box.text;
    return all;
}

void ModalCatcher::poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    ShownBox shown;
    shown.title = box->windowTitle();
    shown.text = box->text();
    shown.icon = box->icon();
    shown.applicationModal = box->windowModality() == Qt::ApplicationModal;
    shown.centre = box->frameGeometry().center();
    for (QAbstractButton* button : box->buttons())
        shown.buttons << button->text();
    // Recorded before look_ and the click, so the entry is there when the command that opened the
    // box resumes.
    boxes_.push_back(shown);
    if (look_)
        look_(*box);
    if (!box->buttons().isEmpty())
        box->buttons().first()->click();
}

LaidOut::LaidOut() : ui_(std::make_unique<Ui::TForm1>())
{
    ui_->setupUi(&form_);
}

// Defined here because the header only declares Ui::TForm1, and unique_ptr needs the complete type
// to delete it.
LaidOut::~LaidOut() = default;

QWidget* LaidOut::control(const char* name) const
{
    const QString wanted = QString::fromLatin1(name);
    // findChild searches descendants only, so the form's own name is matched first.
    if (form_.objectName() == wanted)
        return const_cast<QWidget*>(&form_);
    QWidget* found = form_.findChild<QWidget*>(wanted);
    EXPECT_NE(found, nullptr) << "no " << name << " in the layout";
    return found;
}

UrlCatcher::UrlCatcher()
{
    // Qt calls open by its name, so it must stay a slot; https links are not diverted.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
}

UrlCatcher::~UrlCatcher()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void FormTest::makeForm(std::string url, korvanta::ExchangeLimits limits)
{
    // On a repeated call the new form is built before the assignment destroys the old one.
    form = std::make_unique<TForm1>(korvanta::requestsTo(std::move(url), limits));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
}

void FormTest::TearDown()
{
    form.reset();
}

void FormTest::click(const char* buttonName) const
{
    auto* button = widget<QPushButton>(buttonName);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

void expectEveryIconSize(const QIcon& icon)
{
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> available = icon.availableSizes();
    for (const int side : identity::kIconSizes) {
        SCOPED_TRACE(side);
        const QSize size(side, side);
        // Exactly 1 rejects a duplicate as well as a missing size.
        EXPECT_EQ(available.count(size), 1) << "pictures for this size";
        const QPixmap shown = icon.pixmap(size);
        EXPECT_EQ(shown.size(), size);
        // Both premultiplied, as a pixmap holds them, so the pixels compare exactly.
        const QImage own = QImage(QStringLiteral(":/icons/korvanta-%1.png").arg(side))
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(own.size(), size) << "the shipped picture for this size";
        EXPECT_TRUE(shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) == own)
            << "the icon shows another picture at this size";
    }
}

}  // namespace korvanta::test
