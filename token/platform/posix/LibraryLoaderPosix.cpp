// LibraryLoader.h on POSIX systems: dlopen(), each library's symbols kept to itself.

#include "LibraryLoader.h"

#include <dlfcn.h>

namespace korvanta {

const char kDefaultSslLibrary[] = "libssl.so.3";
const char kDefaultCryptoLibrary[] = "libcrypto.so.3";

LibraryHandle openLibrary(const std::string& name)
{
    return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* librarySymbol(LibraryHandle library, const char* name)
{
    return ::dlsym(library, name);
}

void closeLibrary(LibraryHandle library)
{
    ::dlclose(library);
}

}  // namespace korvanta
