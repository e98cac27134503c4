// wipeMemory (SecretMemory.h) on POSIX systems: explicit_bzero, which the compiler may
// not drop as a dead store.

#include "SecretMemory.h"

#include <string.h>

namespace korvanta {

void wipeMemory(void* block, std::size_t size) noexcept
{
    explicit_bzero(block, size);
}

}  // namespace korvanta
