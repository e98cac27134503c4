# Writes THIRD-PARTY-NOTICES.txt: the licence of every piece of others' code the zip carries, each as its
# source or its Debian package gives it, under a heading naming what in the zip contains it.
# cmake -DOUTPUT=<file> -DVERSION=<project version> -DDEPS=<windows-deps folder>
#       -DMINGW_COPYRIGHT=<file> -DGCC_COPYRIGHT=<file> -P Notices.cmake
# The versions scripts/windows-deps.sh built: "openssl 3.5.7-1~deb13u2", "pcre2 10.42-1".
file(READ ${DEPS}/.complete built)
foreach(library openssl pcre2)
  if(NOT built MATCHES "(^|\n)${library} ([^\n]+)")
    message(FATAL_ERROR "${DEPS}/.complete names no ${library} version")
  endif()
  set(${library}_version ${CMAKE_MATCH_2})
endforeach()

function(section title file)
  file(READ ${file} text)
  string(REPEAT "=" 78 rule)
  string(APPEND notices "\n\n${rule}\n${title}\n${rule}\n\n${text}")
  set(notices "${notices}" PARENT_SCOPE)
endfunction()

set(notices "Third-party notices for Korvanta ${VERSION} for Windows

Korvanta itself is under the MIT licence (the file LICENSE). It carries code of others:
- libssl-3-x64.dll and libcrypto-3-x64.dll are OpenSSL, built from Debian's
  source package openssl ${openssl_version}.
- Korvanta.exe contains PCRE2 (16-bit code units, Debian's source package pcre2 ${pcre2_version}),
  linked statically.
- Korvanta.exe contains the mingw-w64 runtime (its C runtime start-up code and winpthreads) and GCC's
  runtime libraries (libstdc++, libgcc), linked statically; the latter are under the GPL version 3 with
  the GCC Runtime Library Exception, which lets them be part of programs under any licence.
Their licences follow.")
section("OpenSSL: libssl-3-x64.dll, libcrypto-3-x64.dll (Apache License 2.0)" ${DEPS}/licenses/openssl/LICENSE.txt)
section("PCRE2, in Korvanta.exe (BSD licence)" ${DEPS}/licenses/pcre2/LICENCE)
section("The mingw-w64 runtime and winpthreads, in Korvanta.exe (Debian's copyright file)" ${MINGW_COPYRIGHT})
section("GCC's runtime libraries libstdc++ and libgcc, in Korvanta.exe: GPL 3 with the GCC Runtime Library Exception (Debian's copyright file)"
        ${GCC_COPYRIGHT})
# Windows' Notepad before 2018 shows LF-only text as one line.
string(REGEX REPLACE "\r?\n" "\r\n" notices "${notices}\n")
file(WRITE ${OUTPUT}.partial "${notices}")
file(RENAME ${OUTPUT}.partial ${OUTPUT})
