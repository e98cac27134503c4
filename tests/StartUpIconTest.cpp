// Start-up puts the window icon on after the window's first frame (decoding and
// converting its six sizes would otherwise hold that frame back): the desktop entry
// is named at once, the icon follows the first paint, and it still carries every size.

#include "Application.h"
#include "GuiSupport.h"
#include "KorvantaIdentity.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(StartUpIcon, FollowsTheFirstFrameWithEverySize)
{
    QApplication::setWindowIcon(QIcon());
    QGuiApplication::setDesktopFileName(QString());

    QWidget window;
    window.resize(409, 401);
    korvanta::applyApplicationIconAfterFirstFrame(window);
    EXPECT_EQ(QGuiApplication::desktopFileName(), QString::fromLatin1(korvanta::identity::kAppId));
    QCoreApplication::processEvents();
    EXPECT_TRUE(QApplication::windowIcon().isNull()) << "the icon must wait for the first frame";

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QElapsedTimer waited;
    waited.start();
    while (QApplication::windowIcon().isNull() && waited.elapsed() < 5000)
        QTest::qWait(10);
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull()) << "no icon after the first frame";
    korvanta::test::expectEveryIconSize(icon);
    EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey()) << "the window shows the application's icon";
}

}  // namespace
