// The message box shows a failure text whole: the label holds the whole text, every line
// of it (laid out with the label's font in the label's own contents rectangle) lies inside
// the box and is painted there, and the box lies inside the screen. The suite runs these at
// scale 1 and again at the HiDPI scale factors (QT_SCALE_FACTOR).

#include "MessageBox.h"
#include "GuiSupport.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>

#include <vector>

namespace korvanta::test {
namespace {

// The box as it was shown, measured while it was up.
struct ShownText {
    bool caught = false;
    QString text;       // the label's
    QFont font;         // the label's
    QRect textArea;     // the label's contents, in the box
    QSize box;          // the box without its frame
    QRect frame;        // with it, on the screen
    QRect ok;           // the OK button, in the box
    QImage picture;     // the box as painted
    qreal scale = 1.0;  // device pixels per pixel
};

ShownText showAndMeasure(const QString& text)
{
    ShownText seen;
    ModalCatcher catcher([&seen](QMessageBox& box) {
        seen.caught = true;
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label != nullptr) {
            seen.text = label->text();
            seen.font = label->font();
            seen.textArea = label->contentsRect().translated(label->mapTo(&box, QPoint(0, 0)));
        }
        seen.box = box.size();
        seen.frame = box.frameGeometry();
        QAbstractButton* ok = box.buttons().value(0);
        seen.ok = QRect(ok->mapTo(&box, QPoint(0, 0)), ok->size());
        seen.picture = box.grab().toImage();
        seen.scale = box.devicePixelRatioF();
    });
    korvanta::showMessage(text);
    return seen;
}

// The lines `text` takes in a column `width` wide: a new line at each line break, words
// wrapped at spaces, a run wider than the column wrapped anywhere. Relative to the column.
std::vector<QRectF> linesOf(const QString& text, const QFont& font, qreal width)
{
    std::vector<QRectF> lines;
    qreal top = 0;
    for (const QString& paragraph : text.split(QStringLiteral("\r\n"))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.emplace_back(0, top, line.naturalTextWidth(), line.height());
            top += line.height();
        }
        layout.endLayout();
    }
    return lines;
}

// Whether the picture holds text (a dark pixel) inside `area`, given in pixels.
bool inkIn(const QImage& picture, const QRectF& area, qreal scale)
{
    const QRect pixels = QRectF(area.topLeft() * scale, area.size() * scale).toAlignedRect() & picture.rect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (qGray(picture.pixel(x, y)) < 96)
                return true;
        }
    }
    return false;
}

struct WholeTextCase {
    const char* label;
    QString text;
};

void PrintTo(const WholeTextCase& c, std::ostream* os)
{
    *os << c.label;
}

class MessageBoxText : public testing::TestWithParam<WholeTextCase> { };

TEST_P(MessageBoxText, ShowsTheWholeTextInsideTheBoxInsideTheScreen)
{
    const QString& text = GetParam().text;
    const ShownText seen = showAndMeasure(text);
    ASSERT_TRUE(seen.caught);

    EXPECT_EQ(seen.text, text);
    EXPECT_EQ(seen.font.pixelSize(), 13);  // the window's face

    // The column wraps at a sensible width, and no wider than the screen lets it be.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(seen.textArea.width(), korvanta::kMessageTextWidth);
    EXPECT_TRUE(screen.contains(seen.frame))
        << seen.frame.width() << "x" << seen.frame.height() << " on " << screen.width() << "x" << screen.height();

    // The text area lies inside the box, above its OK.
    EXPECT_TRUE(QRect(QPoint(0, 0), seen.box).contains(seen.textArea));
    EXPECT_TRUE(QRect(QPoint(0, 0), seen.box).contains(seen.ok));
    EXPECT_LT(seen.textArea.bottom(), seen.ok.top());

    // Every line in the text area, and painted there.
    const std::vector<QRectF> lines = linesOf(text, seen.font, seen.textArea.width());
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const QRectF line = lines[i].translated(seen.textArea.topLeft());
        EXPECT_LE(line.right(), seen.textArea.left() + seen.textArea.width());
        EXPECT_LE(line.bottom(), seen.textArea.top() + seen.textArea.height());
        EXPECT_TRUE(inkIn(seen.picture, line, seen.scale)) << "nothing painted on this line";
    }
    // Each line break is kept, and a line of the text that fits the column is not broken.
    const QFontMetricsF metrics(seen.font);
    std::size_t fitting = 0;
    const QStringList paragraphs = text.split(QStringLiteral("\r\n"));
    for (const QString& paragraph : paragraphs)
        fitting += metrics.horizontalAdvance(paragraph) <= seen.textArea.width() ? 1 : 0;
    EXPECT_GE(lines.size(), static_cast<std::size_t>(paragraphs.size()));
    if (fitting == static_cast<std::size_t>(paragraphs.size())) {
        EXPECT_EQ(lines.size(), fitting);
    }
    // Nothing painted below the last line: the text is not drawn twice or elsewhere.
    const QRectF below(seen.textArea.left(), seen.textArea.top() + lines.back().bottom() + 1, seen.textArea.width(),
                       std::max(0.0, seen.textArea.bottom() - seen.textArea.top() - lines.back().bottom() - 1));
    EXPECT_FALSE(inkIn(seen.picture, below, seen.scale));
}

const QString kLongStatusLine =
    QStringLiteral("HTTP/1.1 503 Service Unavailable: the token service is being moved to a new data centre and "
                   "will answer again after the scheduled maintenance window ends at 04:00 UTC (request "
                   "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08)");
const QString kUnbrokenStatusLine = QStringLiteral("HTTP/1.1 400 ") + QString(400, QLatin1Char('x'));

// The longest texts the exchange shows: each with its lead line and the TLS library's
// reason (OpenSSL 3 gives one reason for every certificate that does not verify, whether
// its host name, its dates or its issuer is wrong; 1.1 names the function too), the
// socket texts, texts of its own, and status lines as the endpoint sends them.
INSTANTIATE_TEST_SUITE_P(
    Failures, MessageBoxText,
    testing::Values(
        WholeTextCase{
            "certificate_not_verified",
            QStringLiteral("Error connecting with SSL.\r\nerror:0A000086:SSL routines::certificate verify failed")},
        WholeTextCase{"certificate_not_verified_openssl_1_1",
                      QStringLiteral("Error connecting with SSL.\r\nerror:1416F086:SSL "
                                     "routines:tls_process_server_certificate:certificate verify failed")},
        WholeTextCase{"eof_in_the_handshake",
                      QStringLiteral("Error connecting with SSL.\r\nEOF was observed that violates the protocol")},
        WholeTextCase{
            "tls_protocol_version",
            QStringLiteral("Error connecting with SSL.\r\nerror:0A00042E:SSL routines::tlsv1 alert protocol version")},
        WholeTextCase{
            "tls_handshake_failure",
            QStringLiteral("Error connecting with SSL.\r\nerror:0A000410:SSL routines::sslv3 alert handshake failure")},
        WholeTextCase{
            "tls_context",
            QStringLiteral("Error creating SSL context.\r\nerror:80000002:system library::No such file or directory")},
        WholeTextCase{"socket_reset", QStringLiteral("Socket Error # 10054\r\nConnection reset by peer.")},
        WholeTextCase{"socket_family",
                      QStringLiteral("Socket Error # 10047\r\nAddress family not supported by protocol family.")},
        WholeTextCase{"socket_shut_down",
                      QStringLiteral("Socket Error # 10058\r\nCannot send or receive after socket is closed.")},
        WholeTextCase{"socket_host_not_found", QStringLiteral("Socket Error # 11001\r\nHost not found.")},
        WholeTextCase{"unsupported_digest",
                      QStringLiteral("Unsupported hash algorithm. This implementation supports only MD5 encoding.")},
        WholeTextCase{"no_unicode_mapping",
                      QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page")},
        WholeTextCase{"long_status_line", kLongStatusLine},
        WholeTextCase{"status_line_without_spaces", kUnbrokenStatusLine},
        WholeTextCase{"short_check_message", QStringLiteral("请填写ApiKey.")}),
    [](const testing::TestParamInfo<WholeTextCase>& row) { return std::string(row.param.label); });

// A status line at the 16 KiB line limit is taller than any screen: the box still stays
// on the screen, as wide as it allows, with the whole text in its label.
TEST(MessageBoxOnScreen, TextTallerThanTheScreenKeepsTheBoxOnIt)
{
    const QString text = QStringLiteral("HTTP/1.1 400 ") + QString(16384 - 13, QLatin1Char('x'));
    const ShownText seen = showAndMeasure(text);
    ASSERT_TRUE(seen.caught);
    EXPECT_EQ(seen.text, text);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(seen.frame));
    EXPECT_GT(seen.textArea.width(), korvanta::kMessageTextWidth / 2);
    EXPECT_TRUE(QRect(QPoint(0, 0), seen.box).contains(seen.ok));
}

}  // namespace
}  // namespace korvanta::test
