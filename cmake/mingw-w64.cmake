# Toolchain file for Windows x64, cross-built on Debian with mingw-w64 (cmake --preset windows).
# The POSIX thread model compilers: std::thread and friends need it. Programs link the compiler's runtime
# (libstdc++, libgcc, winpthread) statically, so they need no DLL of the compiler's next to them. Libraries
# are searched for in the Windows dependencies only (KORVANTA_WINDOWS_DEPS, from scripts/windows-deps.sh),
# never in the host's folders. Test programs run under Wine (scripts/wine-env.sh sets it up).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVANTA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVANTA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANTA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVANTA_MINGW_TRIPLET}-windres)

# The deps folder may come as a cache variable (the preset) or from the environment; the try_compile projects
# CMake makes while configuring get it passed on.
if(NOT KORVANTA_WINDOWS_DEPS AND DEFINED ENV{KORVANTA_WINDOWS_DEPS})
  set(KORVANTA_WINDOWS_DEPS "$ENV{KORVANTA_WINDOWS_DEPS}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVANTA_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH "${KORVANTA_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes every library that has a static archive as one: the compiler's runtime, winpthread included,
# while Windows' own DLLs keep coming through their import libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# wine64 itself, not wine: the 64-bit loader, without the 32-bit one. Debian's package wine64 puts it in
# /usr/lib/wine, not on PATH.
find_program(KORVANTA_WINE64 wine64 PATHS /usr/lib/wine)
if(KORVANTA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANTA_WINE64})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine64)
endif()
