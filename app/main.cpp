// The program: start-up (StartUp.h), then the main window until it closes.

#include "StartUp.h"

int main(int argc, char* argv[])
{
    const auto app = korvanta::startUp(argc, argv);
    return korvanta::runWindow();
}
