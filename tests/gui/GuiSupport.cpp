#include "GuiSupport.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& texts, std::ostream* os)
{
    *os << '{';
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
    while (!done()) {
        if (clock.elapsed() > limit.count())
            return done();
        QTest::qWait(5);
    }
    return true;
}

ModalCatcher::ModalCatcher()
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
    boxes_.push_back(shown);
    if (!box->buttons().isEmpty())
        box->buttons().first()->click();
}

void FormTest::makeForm(std::string url, korvanta::ExchangeLimits limits)
{
    form = std::make_unique<TForm1>(std::move(url), limits);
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

}  // namespace korvanta::test
