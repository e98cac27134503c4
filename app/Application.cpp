// The tool's icon and face. The icon's sizes and the desktop entry's name (the
// application id) come from the build (KorvantaIdentity.h), which the package installs
// by too; the pictures are packaging/icons, compiled in through icons.qrc.

#include "Application.h"

#include "KorvantaIdentity.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

// Resources of a static library stay out of the program unless something refers to
// them; this reference is that something. Q_INIT_RESOURCE must be used outside a namespace.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace korvanta {

namespace {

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

void nameTheDesktopEntry()
{
    QGuiApplication::setDesktopFileName(QString::fromLatin1(identity::kAppId));
}

}  // namespace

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
    for (const int size : identity::kIconSizes)
        icon.addFile(QStringLiteral(":/icons/korvanta-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    nameTheDesktopEntry();
}

void applyApplicationIconAfterFirstFrame(QWidget& window)
{
    // The desktop entry before the window is made, as before; only the pictures wait.
    nameTheDesktopEntry();
    new AfterFirstPaint(window, [] { applyApplicationIcon(); });
}

}  // namespace korvanta
