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

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace korvanta::win;

int fail(const char* what)
{
    std::fprintf(stderr, "package_driver: %s (error %lu)\n", what, ::GetLastError());
    return 1;
}

int trust(const wchar_t* caPath)
{
    std::ifstream in(std::filesystem::path(caPath), std::ios::binary);
    const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DWORD length = 0;
    if (pem.empty() || !::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                               nullptr, &length, nullptr, nullptr))
        return fail("the CA file holds no PEM certificate");
    std::string der(length, '\0');
    ::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                           reinterpret_cast<BYTE*>(der.data()), &length, nullptr, nullptr);
    HCERTSTORE root = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (root == nullptr)
        return fail("cannot open the current user's ROOT store");
    const BOOL added = ::CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                          length, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    ::CertCloseStore(root, 0);
    return added ? 0 : fail("cannot add the CA to the ROOT store");
}

struct ProcessWindow {
    DWORD processId;
    const wchar_t* className;
    HWND window;
};

BOOL CALLBACK findProcessWindow(HWND window, LPARAM param)
{
    auto* wanted = reinterpret_cast<ProcessWindow*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    if (owner != wanted->processId || std::wstring(className) != wanted->className || !::IsWindowVisible(window))
        return TRUE;
    wanted->window = window;
    return FALSE;
}

HWND processWindow(DWORD processId, const wchar_t* className)
{
    ProcessWindow wanted{processId, className, nullptr};
    ::EnumWindows(findProcessWindow, reinterpret_cast<LPARAM>(&wanted));
    return wanted.window;
}

struct ControlById {
    int id;
    HWND control;
};

// Controls sit on the pages and in the group boxes: any depth below the main window.
BOOL CALLBACK findControl(HWND control, LPARAM param)
{
    auto* wanted = reinterpret_cast<ControlById*>(param);
    if (::GetDlgCtrlID(control) != wanted->id)
        return TRUE;
    wanted->control = control;
    return FALSE;
}

HWND control(HWND window, int id)
{
    ControlById wanted{id, nullptr};
    ::EnumChildWindows(window, findControl, reinterpret_cast<LPARAM>(&wanted));
    return wanted.control;
}

// WM_GETTEXT and WM_SETTEXT carry their text across processes; GetWindowText would not for another's edit.
std::wstring textOf(HWND edit)
{
    const auto length = static_cast<std::size_t>(::SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    const auto copied = ::SendMessageW(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

std::string utf8(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

int token(const wchar_t* program, const wchar_t* apiKey, const wchar_t* secretKey, DWORD timeoutMs)
{
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return fail("cannot start the program");
    ::CloseHandle(process.hThread);

    // Polled in short steps up to the caller's bound: the window exists once its process has made it.
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    HWND main = nullptr;
    HWND tokenField = nullptr;
    while (::GetTickCount64() < deadline) {
        if (main == nullptr)
            main = processWindow(process.dwProcessId, kWindowClass);
        if (main != nullptr && (tokenField = control(main, kEditToken)) != nullptr)
            break;
        if (::WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0)
            return fail("the program ended before its window appeared");
    }
    HWND apiKeyField = main != nullptr ? control(main, kEditApiKey) : nullptr;
    HWND secretKeyField = main != nullptr ? control(main, kEditSecretKey) : nullptr;
    HWND button = main != nullptr ? control(main, kButton6) : nullptr;
    if (tokenField == nullptr || apiKeyField == nullptr || secretKeyField == nullptr || button == nullptr) {
        ::TerminateProcess(process.hProcess, 1);
        return fail("no TForm1 window with the key fields, the token field and Button6");
    }

    ::SendMessageW(apiKeyField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(apiKey));
    ::SendMessageW(secretKeyField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(secretKey));
    // Posted: a message box the click may open must not block the driver.
    ::PostMessageW(button, BM_CLICK, 0, 0);
    // Until the token comes or a message box (a failure's text) does.
    std::wstring tokenText;
    HWND box = nullptr;
    while (::GetTickCount64() < deadline && (tokenText = textOf(tokenField)).empty() &&
           (box = processWindow(process.dwProcessId, L"#32770")) == nullptr)
        ::Sleep(50);

    std::printf("token=%s\nreply=%s\n", utf8(tokenText).c_str(), utf8(textOf(control(main, kMemo1))).c_str());
    if (box != nullptr) {
        std::printf("box=%s\n", utf8(textOf(::GetDlgItem(box, 0xFFFF))).c_str());
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    std::fflush(stdout);
    ::PostMessageW(main, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 1);
        std::fprintf(stderr, "package_driver: the program did not end after WM_CLOSE\n");
    }
    ::CloseHandle(process.hProcess);
    if (tokenText.empty() && box == nullptr)
        std::fprintf(stderr, "package_driver: no token within %lu ms\n", timeoutMs);
    return tokenText.empty() ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t* argv[])
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"trust" && argc == 3)
        return trust(argv[2]);
    if (command == L"token" && argc == 6)
        return token(argv[2], argv[3], argv[4], static_cast<DWORD>(std::wcstoul(argv[5], nullptr, 10)));
    std::fprintf(stderr, "usage: package_driver trust CA_PEM | token PROGRAM API_KEY SECRET_KEY TIMEOUT_MS\n");
    return 2;
}
