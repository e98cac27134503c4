// Korvanta.exe: the native Windows window, asking the build's token endpoint.

#include "TokenRequest.h"
#include "Unit1.h"
#include "WindowStartUp.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    return korvanta::win::startUp(instance, korvanta::requestsTo(korvanta::defaultTokenUrl()));
}
