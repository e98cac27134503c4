#include "Application.h"

#include "MessageBox.h"
#include "WindowTexts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

// Resources of a static library stay out of the program unless something refers to
// them; this reference is that something. Q_INIT_RESOURCE must be used outside a namespace.
static void initStyleResources()
{
    Q_INIT_RESOURCE(korvanta);
}

static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace korvanta {

namespace {

QString& titleStorage()
{
    static QString title;
    return title;
}

// Runs `work` once, right after the first paint of the widget it watches: posted from
// that paint, it runs when the event loop is back, with the frame handed to the window
// system.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget& widget, std::function<void()> work) : QObject(&widget), work_(std::move(work))
    {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                work_();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> work_;
};

}  // namespace

void setApplicationTitle(const QString& title)
{
    titleStorage() = title;
}

const QString& applicationTitle()
{
    return titleStorage();
}

bool applyStyle(const QString& name)
{
    initStyleResources();
    const QDir styles(QStringLiteral(":/VCLSTYLE"));
    for (const QString& entry : styles.entryList(QDir::Files)) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QFile sheet(styles.filePath(entry));
        if (sheet.open(QIODevice::ReadOnly)) {
            qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
            return true;
        }
    }

    MessageBox box;
    box.setWindowTitle(texts::kStyleErrorTitle.toString());
    box.setIcon(QMessageBox::Critical);
    box.setTextFormat(Qt::PlainText);
    box.setText(texts::kStyleNotFound.toString().arg(name));
    box.addButton(texts::kStyleErrorButton.toString(), QMessageBox::AcceptRole);
    box.exec();
    return false;
}

QFont windowFont()
{
    QFont face = QApplication::font();
    face.setFamilies(
        {QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    face.setPixelSize(13);
    face.setWeight(QFont::Normal);
    return face;
}

void applyApplicationIcon()
{
    initIconResources();
    QIcon icon;
    // Qt 6.4 decodes each file here, as it is added: see applyApplicationIconAfterFirstFrame.
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/korvanta-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.korvanta"));
}

void applyApplicationIconAfterFirstFrame(QWidget& window)
{
    // The desktop entry before the window is made, as before; only the pictures wait.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.korvanta"));
    new AfterFirstPaint(window, [] { applyApplicationIcon(); });
}

}  // namespace korvanta
