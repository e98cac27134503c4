// The main() of every GUI test program: one QApplication on the offscreen platform,
// set up as start-up sets up the tool.

#include "Accessibility.h"
#include "MessageBox.h"
#include "Style.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    // Test discovery runs this program outside the tests' environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    korvanta::installAccessibility();  // as start-up does: before any widget is made
    testing::InitGoogleTest(&argc, argv);
    korvanta::setApplicationTitle(QStringLiteral("Korvanta"));
    if (!korvanta::applyStyle(QStringLiteral("Luna")))
        return 1;
    return RUN_ALL_TESTS();
}
