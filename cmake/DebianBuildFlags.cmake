# Debian's build flags for every target, so that the packaged program is built the way Debian builds its own:
#   - the hardening dpkg-buildflags gives packages with hardening=+all: stack protector, _FORTIFY_SOURCE=2,
#     full RELRO with BIND_NOW, and a position-independent executable;
#   - no build folder in the objects (-ffile-prefix-map for the source and the build tree), so that two builds of
#     one commit in different folders give the same program and the same package.
# The build type keeps choosing optimisation and debug information. _FORTIFY_SOURCE needs optimisation, so Debug
# builds go without it. The sanitized and the fuzz builds bring their own instrumentation and skip all of this, and
# so does the Windows build: these are flags for Debian's ELF packages, which its linker does not take.
if(NOT KORVANTA_DEBIAN_FLAGS OR KORVANTA_SANITIZE OR KORVANTA_FUZZ OR WIN32)
  return()
endif()

find_program(KORVANTA_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KORVANTA_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "dpkg-buildflags not found (Debian package dpkg-dev); or configure with -DKORVANTA_DEBIAN_FLAGS=OFF")
endif()

function(korvanta_dpkg_buildflags out name)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${KORVANTA_DPKG_BUILDFLAGS} --get ${name}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # Optimisation and debug information are the build type's; the file prefix maps are set below for both trees.
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

korvanta_dpkg_buildflags(korvanta_cppflags CPPFLAGS)
korvanta_dpkg_buildflags(korvanta_cxxflags CXXFLAGS)
korvanta_dpkg_buildflags(korvanta_ldflags LDFLAGS)
list(TRANSFORM korvanta_cppflags REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
add_compile_options(${korvanta_cppflags} ${korvanta_cxxflags})
add_link_options(${korvanta_ldflags})

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

# The later map wins where both match, so a build tree inside the source tree becomes "build".
add_compile_options(
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
