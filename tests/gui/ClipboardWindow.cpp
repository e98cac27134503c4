// The program as start-up builds it, on whatever platform it is started on, with its token
// endpoint on a loopback TLS peer inside the process and its window driven from standard
// input, one command a line, each answered by a line on standard output once done:
//
//   (at start)    fills the key fields, clicks 获取Token and answers "ready TOKEN" once the
//                 token is in its field
//   copy          clicks 复制Token                                    -> "copied"
//   copy-key      selects the API key field's text and presses Ctrl+C -> "copied-key"
//   select-token  selects the token field's text with Ctrl+A          -> "selected"
//   quit          clicks 退出; the program ends as the tool does, the application object
//                 last (on X11 that is when Qt hands the clipboard to a clipboard manager)
//
// The clipboard checks (clipboard_quit.sh, tests/wayland/smoke.sh) watch the clipboard from
// outside meanwhile. The client trusts the peer through the environment (SSL_CERT_FILE).

#include "LoopbackTlsPeer.h"
#include "StartUp.h"
#include "TestKeys.h"
#include "TokenReply.h"
#include "Unit1.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const char kClipboardToken[] = "24.9d1e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-90817263";

// Tells the driver a step is done, once the window system has it: the clipboard's new owner
// reaches the X server only when the connection is flushed, and the driver asks the server.
void answer(const QString& line)
{
    QGuiApplication::sync();
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

template <class T> T* control(TForm1& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        std::fprintf(stderr, "clipboard_window: no %s in the window\n", name);
        std::exit(2);
    }
    return found;
}

void selectAndPress(QLineEdit& field, Qt::Key key)
{
    field.setFocus();
    field.selectAll();
    QTest::keyClick(&field, key, Qt::ControlModifier);
}

void run(TForm1& window, const QByteArray& command)
{
    if (command == "copy") {
        QTest::mouseClick(control<QPushButton>(window, "Button5"), Qt::LeftButton);
        answer(QStringLiteral("copied"));
    } else if (command == "copy-key") {
        selectAndPress(*control<QLineEdit>(window, "Edit_ApiKey"), Qt::Key_C);
        answer(QStringLiteral("copied-key"));
    } else if (command == "select-token") {
        selectAndPress(*control<QLineEdit>(window, "Edit_token"), Qt::Key_A);
        answer(QStringLiteral("selected"));
    } else if (command == "quit") {
        QTest::mouseClick(control<QPushButton>(window, "Button1"), Qt::LeftButton);
    } else {
        std::fprintf(stderr, "clipboard_window: unknown command %s\n", command.constData());
        std::exit(2);
    }
}

// Once the window shows: the keys filled in, 获取Token clicked, and its commands read from
// standard input from then on.
void drive(TForm1& Form1)
{
    auto* token = control<QLineEdit>(Form1, "Edit_token");
    QObject::connect(token, &QLineEdit::textChanged, &Form1, [](const QString& text) {
        if (!text.isEmpty())
            answer(QStringLiteral("ready ") + text);
    });
    control<QLineEdit>(Form1, "Edit_ApiKey")->setText(QString::fromLatin1(korvanta::test::bytes::kApiKey));
    control<QLineEdit>(Form1, "Edit_SecretKey")->setText(QString::fromLatin1(korvanta::test::bytes::kSecretKey));
    QTest::mouseClick(control<QPushButton>(Form1, "Button6"), Qt::LeftButton);

    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &Form1);
    QObject::connect(input, &QSocketNotifier::activated, &Form1, [&Form1, input, pending = QByteArray()]() mutable {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {  // the test has gone: end as 退出 would
            input->setEnabled(false);
            Form1.close();
            return;
        }
        pending.append(buffer, static_cast<qsizetype>(got));
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (!command.isEmpty())
                run(Form1, command);
        }
    });
}

}  // namespace

int main(int argc, char* argv[])
{
    const auto app = korvanta::startUp(argc, argv);

    korvanta::test::LoopbackTlsPeer peer(
        korvanta::test::PeerBehaviour::reply(korvanta::test::ok(korvanta::test::tokenJson(kClipboardToken))));

    return korvanta::runWindow(korvanta::requestsTo(peer.url()), drive);
}
