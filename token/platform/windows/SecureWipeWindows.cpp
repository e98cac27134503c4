// wipeMemory (SecretMemory.h) on Windows: SecureZeroMemory, which the compiler may not
// drop as a dead store.

#include "SecretMemory.h"

#include <windows.h>

namespace korvanta {

void wipeMemory(void* block, std::size_t size) noexcept
{
    SecureZeroMemory(block, size);
}

}  // namespace korvanta
