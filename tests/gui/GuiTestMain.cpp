// The main() of every GUI test program: one QApplication on the offscreen platform, set up
// by the tool's own start-up (StartUp.h).

#include "StartUp.h"

#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    // Test discovery runs this program outside the tests' environment.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const auto app = korvanta::startUp(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (qApp->styleSheet().isEmpty())
        return 1;  // the style was not found: start-up has shown its box, the tests would see no style
    return RUN_ALL_TESTS();
}
