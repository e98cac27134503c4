// How long the UI thread is held, and how much the process holds at its peak, while
// Memo1 of the real window (its layout, the "Luna" style, its face) shows one reply of the
// longest kind a success body may be. One reply per run, so the peak is that reply's.
//
//   memo_reply BYTES SHAPE [--word-wrap]      (BYTES of the body as UTF-8)
//     SHAPE  stretch  one line of "x", with nowhere to break it
//            words    one line of the usual token JSON over and over
//            lines    the same JSON, one object a line
//            cjk      one line of ideographs (3 bytes each)
//            marks    one letter and combining accents (2 bytes each): one character
//            bound    one line of stretches as long as word wrap is kept for, the
//                     worst a reply wrapped at words can be
//     --word-wrap  shows it the way it was shown before: always wrapped at words
//
// Prints: shape, units, wrap, the time the display took (adding the text, then the
// events and the paint that follow), peak RSS, and whether Memo1 holds the text exactly.

#include "ReplyDisplay.h"
#include "Style.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QString reply(qsizetype bytes, const char* shape)
{
    const qsizetype units = std::strcmp(shape, "cjk") == 0     ? bytes / 3
                            : std::strcmp(shape, "marks") == 0 ? bytes / 2
                                                               : bytes;
    const QString json =
        QStringLiteral(R"({"refresh_token":"25.b55","expires_in":2592000,"session_key":"9mzd",)"
                       R"("access_token":"24.6c5e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-8574074",)"
                       R"("scope":"public brain_all_scope"})");
    QString piece;
    if (std::strcmp(shape, "stretch") == 0)
        return QString(units, QLatin1Char('x'));
    if (std::strcmp(shape, "words") == 0)
        piece = json;
    else if (std::strcmp(shape, "lines") == 0)
        piece = json + QLatin1Char('\n');
    else if (std::strcmp(shape, "cjk") == 0)
        piece = QStringLiteral("你好");
    else if (std::strcmp(shape, "marks") == 0)
        return QLatin1Char('a') + QString(units - 1, QChar(0x0301));
    else if (std::strcmp(shape, "bound") == 0)
        piece = QString(korvanta::kLongestRunWrappedAtWords - 1, QLatin1Char('x')) + QLatin1Char(' ');
    else
        return {};
    QString text;
    text.reserve(units + piece.size());
    while (text.size() < units)
        text += piece;
    text.truncate(units);
    return text;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: memo_reply BYTES stretch|words|lines|cjk|marks|bound [--word-wrap]\n");
        return 2;
    }
    QApplication app(argc, argv);
    korvanta::applyStyle(QStringLiteral("Luna"));
    const bool wordWrap = argc > 3 && std::strcmp(argv[3], "--word-wrap") == 0;
    const QString text = reply(std::atoll(argv[1]), argv[2]);
    if (text.isEmpty() && std::strcmp(argv[1], "0") != 0) {
        std::fprintf(stderr, "unknown shape %s\n", argv[2]);
        return 2;
    }

    TForm1 form;
    form.show();
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    if (wordWrap) {
        memo->clear();
        korvanta::addLine(*memo, text);
    } else {
        korvanta::showReply(*memo, text);
    }
    QApplication::processEvents();
    memo->viewport()->repaint();
    const qint64 ms = timer.elapsed();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-7s %8lld units  %-9s %7lld ms  peak %4ld MB  exact %s\n", argv[2],
                static_cast<long long>(text.size()),
                memo->wordWrapMode() == QTextOption::WrapAnywhere ? "anywhere" : "at words", static_cast<long long>(ms),
                usage.ru_maxrss / 1024, memo->toPlainText() == text + QLatin1Char('\n') ? "yes" : "NO");
    return 0;
}
