# What every test program is made with: GoogleTest, the test certificates, and korvanta_add_gtest, the one way a
# gtest program is built and handed to ctest on Linux and on Windows (docs/CONTRIBUTING.md, "Adding a test").
# Included once, from the top CMakeLists.txt.

# The test CA and the loopback peers' certificates, and an empty CA directory: a program that is to trust the test
# CA and nothing else gets both in its environment (KORVANTA_TEST_TRUST_ENV), so neither the system's store nor a
# switch in the product is involved.
set(KORVANTA_TEST_CERTS ${PROJECT_SOURCE_DIR}/tests/certs)
set(KORVANTA_EMPTY_CERT_DIR ${PROJECT_BINARY_DIR}/tests/empty-cert-dir)
set(KORVANTA_TEST_TRUST_ENV "SSL_CERT_FILE=${KORVANTA_TEST_CERTS}/ca.pem" "SSL_CERT_DIR=${KORVANTA_EMPTY_CERT_DIR}")

# Under Wine each program is one test that writes a gtest report here, counted by scripts/windows-test.sh.
# Wine reaches the host's files through Z:.
set(KORVANTA_WINDOWS_TEST_RESULTS ${CMAKE_BINARY_DIR}/gtest-results)

if(BUILD_TESTING)
  if(WIN32)
    # GoogleTest built from Debian's sources (googletest ships them) with the cross compiler.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
    include(GoogleTest)
    file(MAKE_DIRECTORY ${KORVANTA_EMPTY_CERT_DIR})
  endif()
endif()

# korvanta_add_gtest(<name> SOURCES <file>... [LINKS <target>...] [OWN_MAIN] [TIMEOUT <seconds>]
#                    [TLS_TRUST] [ENV <NAME=value>...] [SERIAL <test>...] [PREFIX <prefix>] [COMMAND <arg>...])
# Builds the program <name> from SOURCES (relative to the calling CMakeLists.txt's folder), linked with LINKS and
# GoogleTest's main(), or with GoogleTest alone where the program has its own main() (OWN_MAIN).
#
# Linux: every test case is a ctest test of its own, named as gtest names it (Suite.Case, with PREFIX before it),
# run in a process of its own with TIMEOUT each. TLS_TRUST: the cases trust the test CA only, through
# KORVANTA_TEST_TRUST_ENV. ENV: variables set for every case. SERIAL: cases (their full ctest names) that run
# alone, never beside other tests.
#
# Windows (under Wine, through the toolchain's emulator): the whole program is one test, windows.<name>, that
# writes its gtest report to KORVANTA_WINDOWS_TEST_RESULTS; TIMEOUT (300 unless given) is the program's, ENV its
# environment. COMMAND runs the program some other way (a script that starts peers first); the command then passes
# the report's path itself.
function(korvanta_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_MAIN;TLS_TRUST" "TIMEOUT;PREFIX" "SOURCES;LINKS;ENV;SERIAL;COMMAND")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "korvanta_add_gtest(${name}): SOURCES are needed; not understood: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${arg_SOURCES})
  if(arg_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ${arg_LINKS} GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${arg_LINKS} GTest::gtest_main)
  endif()

  if(WIN32)
    if(arg_TLS_TRUST OR arg_SERIAL OR arg_PREFIX)
      message(FATAL_ERROR "korvanta_add_gtest(${name}): TLS_TRUST, SERIAL and PREFIX are for the Linux tests")
    endif()
    if(NOT arg_COMMAND)
      string(REPLACE "/" "\\" report "Z:${KORVANTA_WINDOWS_TEST_RESULTS}/${name}.xml")
      set(arg_COMMAND ${name} "--gtest_output=xml:${report}")
    endif()
    if(NOT arg_TIMEOUT)
      set(arg_TIMEOUT 300)
    endif()
    add_test(NAME windows.${name} COMMAND ${arg_COMMAND})
    set_tests_properties(windows.${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${arg_TIMEOUT} LABELS windows)
    if(arg_ENV)
      set_tests_properties(windows.${name} PROPERTIES ENVIRONMENT "${arg_ENV}")
    endif()
    return()
  endif()

  if(arg_COMMAND)
    message(FATAL_ERROR "korvanta_add_gtest(${name}): COMMAND is for the Windows tests")
  endif()
  set(discover_options DISCOVERY_TIMEOUT 30)
  if(arg_PREFIX)
    list(APPEND discover_options TEST_PREFIX ${arg_PREFIX})
  endif()
  if(arg_TIMEOUT)
    list(APPEND discover_options PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
  gtest_discover_tests(${name} ${discover_options})

  # The environment and the serial cases are set by a script ctest reads after the discovered list: in CMake
  # 3.25 gtest_discover_tests splits a list-valued ENVIRONMENT into separate properties, so only the first
  # variable would arrive.
  set(environment ${arg_ENV})
  if(arg_TLS_TRUST)
    list(PREPEND environment ${KORVANTA_TEST_TRUST_ENV})
  endif()
  if(NOT environment AND NOT arg_SERIAL)
    return()
  endif()
  set(modifications)
  foreach(assignment IN LISTS environment)
    string(REGEX REPLACE "^([^=]+)=(.*)$" "\\1=set:\\2" modification "${assignment}")
    list(APPEND modifications "${modification}")
  endforeach()
  set(script "if(DEFINED ${name}_TESTS)\n")
  if(modifications)
    string(APPEND script "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT_MODIFICATION\n"
                         "    [==[${modifications}]==])\n")
  endif()
  if(arg_SERIAL)
    string(APPEND script "  set_tests_properties(${arg_SERIAL} PROPERTIES RUN_SERIAL TRUE)\n")
  endif()
  string(APPEND script "endif()\n")
  set(script_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${script_file} "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script_file})
endfunction()
