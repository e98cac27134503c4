// Drives the unzipped Korvanta.exe through one whole request, from outside, the way assistive technology
// does: by control ids and window messages, never by screen positions. Used by run-package.sh in a fresh
// Wine prefix.
//
//   package_driver trust CA_PEM
//       adds the CA to the current user's ROOT store, as an administrator would deploy a company CA
//   package_driver token PROGRAM API_KEY SECRET_KEY TIMEOUT_MS
//       starts PROGRAM, types the keys, clicks 获取Token, waits up to TIMEOUT_MS for the token field to fill,
//       prints "token=<text>", "reply=<text>" and, when a message box came instead, "box=<its text>" (UTF-8),
//       closes the window; exit status 0 when a token came

#include "ControlIds.h"
#include "TestPeers.h"
#include "WindowDriver.h"

#include <cstdio>
#include <string>

namespace {

using namespace korvanta::test;
using namespace korvanta::win;

int fail(const std::string& what)
{
    std::fprintf(stderr, "package_driver: %s (error %lu)\n", what.c_str(), ::GetLastError());
    return 1;
}

int token(const std::wstring& program, const std::wstring& apiKey, const std::wstring& secretKey,
          milliseconds timeout)
{
    DrivenWindow window(program, {}, kWindowClass, timeout);
    if (!window.started())
        return fail(narrow(window.startError()));
    window.setText(kEditApiKey, apiKey);
    window.setText(kEditSecretKey, secretKey);
    window.click(kButton6);
    // Until the token comes or a message box (a failure's text) does.
    waitUntil([&] { return !window.text(kEditToken).empty() || !window.messageBoxes().empty(); }, timeout);

    const std::wstring tokenText = window.text(kEditToken);
    std::printf("token=%s\nreply=%s\n", narrow(tokenText).c_str(), narrow(window.text(kMemo1)).c_str());
    const std::vector<HWND> boxes = window.messageBoxes();
    if (!boxes.empty()) {
        std::printf("box=%s\n", narrow(readMessageBox(boxes.front()).text).c_str());
        pressOk(boxes.front(), timeout);
    }
    std::fflush(stdout);
    if (!window.closeAndWait(timeout))
        std::fprintf(stderr, "package_driver: the program did not end after WM_CLOSE\n");
    if (tokenText.empty() && boxes.empty())
        std::fprintf(stderr, "package_driver: no token within %lld ms\n", static_cast<long long>(timeout.count()));
    return tokenText.empty() ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t* argv[])
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"trust" && argc == 3)
        return trustCaFile(narrow(argv[2]).c_str()) ? 0 : fail("cannot add the CA to the current user's ROOT store");
    if (command == L"token" && argc == 6)
        return token(argv[2], argv[3], argv[4], milliseconds(std::wcstoul(argv[5], nullptr, 10)));
    std::fprintf(stderr, "usage: package_driver trust CA_PEM | token PROGRAM API_KEY SECRET_KEY TIMEOUT_MS\n");
    return 2;
}
