// KorvantaTestWindow.exe: the same window as Korvanta.exe, asking the endpoint the tests name in
// KORVANTA_TEST_TOKEN_URL (a loopback peer). For the tests only; never shipped.

#include "TokenRequest.h"
#include "ToolTexts.h"
#include "WindowStartUp.h"

#include <cstdlib>
#include <string>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    const char* url = std::getenv("KORVANTA_TEST_TOKEN_URL");
    if (url == nullptr || *url == '\0') {
        MessageBoxW(nullptr, L"KORVANTA_TEST_TOKEN_URL names no endpoint", L"KorvantaTestWindow", MB_OK);
        return 2;
    }
    return korvanta::win::startUp(instance, korvanta::requestsTo(url));
}
