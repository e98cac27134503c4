#include "WindowStartUp.h"

#include "ToolTexts.h"
#include "Unit1.h"

#include <commctrl.h>
#include <objbase.h>

#include <exception>
#include <string>
#include <utility>

namespace korvanta::win {
namespace {

void restrictLibrarySearch()
{
    // No DLL is ever loaded from the current folder or the search path: the system's come from
    // System32, OpenSSL's from the program's own folder (named in full where it is loaded).
    SetDllDirectoryW(L"");
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault != nullptr)
        setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

int startUp(HINSTANCE instance, TokenSession::RequestMaker makeRequest)
{
    restrictLibrarySearch();
    HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0);
    // The shell opens the update link through COM.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    int exitCode = 0;
    try {
        TForm1 form(instance, std::move(makeRequest));
        exitCode = form.run();
    } catch (const std::exception& error) {
        // A window the system would not make: said in a box, rather than the silent end of an unhandled throw.
        const std::u16string_view title = texts::kApplicationTitle;
        const std::string reason = error.what();
        const std::wstring text = std::wstring(title.begin(), title.end()) + L" could not open its window: " +
                                  std::wstring(reason.begin(), reason.end()) + L".";
        MessageBoxW(nullptr, text.c_str(), std::wstring(title.begin(), title.end()).c_str(), MB_OK | MB_ICONERROR);
        exitCode = 1;
    }
    CoUninitialize();
    return exitCode;
}

}  // namespace korvanta::win
