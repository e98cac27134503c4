// LibraryLoader.h on Windows: the DLLs of the program's own folder, never the search
// path's (no DLL planting: the current folder and PATH are not looked at).

#include "LibraryLoader.h"

#include <windows.h>

#include <string>

namespace korvanta {

const char kDefaultSslLibrary[] = "libssl-3-x64.dll";
const char kDefaultCryptoLibrary[] = "libcrypto-3-x64.dll";

namespace {

std::wstring wide(const std::string& text)
{
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), length);
    result.resize(result.size() - 1);
    return result;
}

// The folder of the running program, with its trailing separator.
std::wstring programFolder()
{
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

}  // namespace

LibraryHandle openLibrary(const std::string& name)
{
    const std::wstring file = wide(name);
    const bool bare = file.find_first_of(L"\\/") == std::wstring::npos;
    const std::wstring path = bare ? programFolder() + file : file;
    // The library's own folder for its dependencies (libssl imports libcrypto), then
    // System32 for Windows' own; nothing else.
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* librarySymbol(LibraryHandle library, const char* name)
{
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(LibraryHandle library)
{
    ::FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace korvanta
