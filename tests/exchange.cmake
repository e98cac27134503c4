# The exchange: the HTTP client's rules over a connection held in memory
# (HttpClientTest), and over real TLS on loopback what needs a handshake: socket
# errors, the run-time TLS library, the connection parts and the token request.
#
# The client trusts the test CA only through these tests' environment: SSL_CERT_FILE
# names tests/certs/ca.pem\\\\;SSL_CERT_DIR an empty directory, so neither the
# system's store nor a switch in the product is involved.

set(KORVANTA_EMPTY_CERT_DIR ${CMAKE_CURRENT_BINARY_DIR}/empty-cert-dir)
file(MAKE_DIRECTORY ${KORVANTA_EMPTY_CERT_DIR})

# Discovers the tests of `target` (each runs in its own process) and gives every one
# the trust environment above, plus the NAME=value pairs after ENVIRONMENT (e.g.
# QT_QPA_PLATFORM=offscreen). Other arguments go to gtest_discover_tests.
#
# The variables are set from a script that ctest reads after the discovered list:
# in CMake 3.25 gtest_discover_tests splits a list-valued ENVIRONMENT into separate
# properties, so only the first variable would arrive.
function(korvanta_discover_tls_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ENVIRONMENT")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30 ${arg_UNPARSED_ARGUMENTS})
  set(modifications
    "SSL_CERT_FILE=set:${KORVANTA_TEST_CERTS}/ca.pem"
    "SSL_CERT_DIR=set:${KORVANTA_EMPTY_CERT_DIR}")
  foreach(assignment IN LISTS arg_ENVIRONMENT)
    string(REGEX REPLACE "^([^=]+)=(.*)$" "\\1=set:\\2" modification "${assignment}")
    list(APPEND modifications "${modification}")
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_tls_environment.cmake)
  file(WRITE ${script}
    "if(DEFINED ${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT_MODIFICATION\n"
    "    [==[${modifications}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

add_executable(HttpClientTest ${CMAKE_CURRENT_SOURCE_DIR}/HttpClientTest.cpp)
target_link_libraries(HttpClientTest PRIVATE korvanta_test_memory_peer korvanta_test_keys GTest::gtest_main)
gtest_discover_tests(HttpClientTest DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)

foreach(exchange_test SocketErrorsTest TlsLibraryTest ExchangeTest FreedMemoryTest)
  add_executable(${exchange_test} ${CMAKE_CURRENT_SOURCE_DIR}/${exchange_test}.cpp)
  target_link_libraries(${exchange_test} PRIVATE korvanta_token korvanta_token_internals korvanta_test_tls_peer
    korvanta_test_loopback korvanta_test_keys GTest::gtest_main)
  korvanta_discover_tls_tests(${exchange_test} PROPERTIES TIMEOUT 60)
endforeach()
target_compile_definitions(ExchangeTest PRIVATE KORVANTA_TOKEN_HOST="${KORVANTA_TOKEN_HOST}")
target_link_libraries(ExchangeTest PRIVATE korvanta_test_connectors)
# Searches its own memory for the keys and the token; under the sanitizers it skips
# (their shadow mappings cannot be searched that way).
target_compile_definitions(FreedMemoryTest PRIVATE KORVANTA_SANITIZE=$<BOOL:${KORVANTA_SANITIZE}>)

# The abort's 100 ms bound is measured: it runs alone, never beside the whole suite
# (under ASan too), where the machine's load would decide it.
set(serial_script ${CMAKE_CURRENT_BINARY_DIR}/ExchangeTest_serial.cmake)
file(WRITE ${serial_script}
  "if(DEFINED ExchangeTest_TESTS)\n"
  "  set_tests_properties(ExchangeConnection.AbortEndsEveryPhaseWithin100ms PROPERTIES RUN_SERIAL TRUE)\n"
  "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${serial_script})

# The socket failure texts, with the system's libssl and with a stand-in that reports the
# socket's errno on the error queue as OpenSSL 3 releases after 3.0 do (a module loaded in
# place of libssl.so.3, forwarding to it).
add_library(korvanta_test_queued_errno_ssl MODULE ${CMAKE_CURRENT_SOURCE_DIR}/support/QueuedErrnoSsl.cpp)
target_link_libraries(korvanta_test_queued_errno_ssl PRIVATE OpenSSL::SSL ${CMAKE_DL_LIBS})
foreach(failure_test TlsSocketFailureTest TlsSocketFailureQueuedTest)
  add_executable(${failure_test} ${CMAKE_CURRENT_SOURCE_DIR}/TlsSocketFailureTest.cpp)
  target_link_libraries(${failure_test} PRIVATE korvanta_token korvanta_token_internals korvanta_test_tls_peer korvanta_test_loopback
    OpenSSL::Crypto GTest::gtest_main)
endforeach()
korvanta_discover_tls_tests(TlsSocketFailureTest PROPERTIES TIMEOUT 60)
korvanta_discover_tls_tests(TlsSocketFailureQueuedTest TEST_PREFIX "Queued." PROPERTIES TIMEOUT 60)
target_compile_definitions(TlsSocketFailureQueuedTest PRIVATE
  KORVANTA_QUEUED_ERRNO_SSL="$<TARGET_FILE:korvanta_test_queued_errno_ssl>")
add_dependencies(TlsSocketFailureQueuedTest korvanta_test_queued_errno_ssl)

# The loopback TLS peers that the Windows build's exchange tests run against under Wine (tests/windows/).
add_executable(windows_peer_server ${CMAKE_CURRENT_SOURCE_DIR}/windows/PeerServer.cpp)
target_link_libraries(windows_peer_server PRIVATE korvanta_test_tls_peer)
