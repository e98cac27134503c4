#pragma once
// Helpers of the window tests: the real TForm1 built from its layout, widgets found by
// their layout names, a catcher that answers the modal boxes the commands open and one
// that catches the links they open.

#include "Limits.h"
#include "Unit1.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for Qt's text types (found by argument-dependent lookup).
void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QStringList& texts, std::ostream* os);

namespace Ui {
class TForm1;
}

namespace korvanta::test {

// Runs the event loop until `done` holds or `limit` passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// One message box as it was shown.
struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool applicationModal = false;
    QPoint centre;  // of its frame, in screen coordinates
};

// Polls for the active modal box, records it, hands it to `look` (a test that measures the
// box while it is up) and presses its first button, so the command that opened it (and
// waits in it) goes on. Stops with the object.
class ModalCatcher : public QObject {
public:
    explicit ModalCatcher(std::function<void(QMessageBox& box)> look = {});
    const std::vector<ShownBox>& boxes() const { return boxes_; }
    QStringList texts() const;

private:
    void poll();
    QTimer timer_;
    std::function<void(QMessageBox& box)> look_;
    std::vector<ShownBox> boxes_;
};

// Takes the place of the desktop's handler of http links while it lives, and keeps the
// links the window asked the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher();
    ~UrlCatcher() override;
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

// The window's layout exactly as Unit1.ui holds it: a bare widget given the layout's
// setupUi and nothing else (no FormCreate, no style, no commands). Tests compare the window
// with it instead of copying the layout's geometry and texts. (The layout's wiring of the
// buttons to TForm1's handlers finds no such slots on a bare widget; Qt warns once each.)
class LaidOut {
public:
    LaidOut();
    ~LaidOut();
    QWidget& form() { return form_; }
    // The layout's control of that name; fails the test when there is none.
    QWidget* control(const char* name) const;

private:
    QWidget form_;
    std::unique_ptr<Ui::TForm1> ui_;
};

// A shown, active TForm1 for one test; destroyed with the fixture.
class FormTest : public testing::Test {
protected:
    void SetUp() override { makeForm(); }
    void TearDown() override;
    void makeForm(std::string url = "https://127.0.0.1:9/oauth/2.0/token", korvanta::ExchangeLimits limits = {});

    template <class T> T* widget(const char* name) const
    {
        T* found = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << "no " << name << " in the window";
        return found;
    }
    // Clicks like the mouse does: the button takes the focus, then its handler runs.
    void click(const char* buttonName) const;

    std::unique_ptr<TForm1> form;
};

// Checks the tool's icon size by size (identity::kIconSizes): each size is there exactly once,
// and what the icon shows at that size is that size's own shipped picture, not a
// bigger one scaled down.
void expectEveryIconSize(const QIcon& icon);

}  // namespace korvanta::test
