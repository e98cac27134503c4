#pragma once
// Opening a shared library at run time and finding its functions, the platform's way:
// dlopen() on POSIX; on Windows LoadLibraryExW() from the program's own folder only, so
// a DLL of the same name elsewhere on the search path is never loaded instead.

#include <string>

namespace korvanta {

using LibraryHandle = void*;

// The TLS library's two files on this platform: "libssl.so.3" and "libcrypto.so.3", or
// "libssl-3-x64.dll" and "libcrypto-3-x64.dll".
extern const char kDefaultSslLibrary[];
extern const char kDefaultCryptoLibrary[];

// The library `name`, its own dependencies resolved; nullptr when it cannot be opened.
// On Windows a bare name is looked for in the program's folder only.
LibraryHandle openLibrary(const std::string& name);

// The function `name` exports; nullptr when it has none.
void* librarySymbol(LibraryHandle library, const char* name);

void closeLibrary(LibraryHandle library);

}  // namespace korvanta
