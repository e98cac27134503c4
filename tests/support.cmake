# Fixtures the test areas share (and the benchmarks too), each defined here once:
#   korvanta_test_loopback       the loopback port the peers listen on
#   korvanta_test_keys           the keys the tests send
#   korvanta_test_memory_source  a reply held in memory, as a ByteSource
#   korvanta_test_memory_peer    a whole connection held in memory, as the client's Connector
#   korvanta_test_tls_peer       the scripted TLS server; the window tests use it too.
#                                Unlike the product, it links OpenSSL directly.
#   korvanta_test_connectors     name lookups for the product's TlsConnector
# Included by tests/CMakeLists.txt, and by fuzz/CMakeLists.txt in a build without tests.
find_package(OpenSSL 3 REQUIRED)
find_package(Threads REQUIRED)

set(support ${CMAKE_CURRENT_LIST_DIR}/support)

add_library(korvanta_test_loopback STATIC ${support}/LoopbackPort.cpp)
target_include_directories(korvanta_test_loopback PUBLIC ${support})

add_library(korvanta_test_keys INTERFACE)
target_include_directories(korvanta_test_keys INTERFACE ${support})

add_library(korvanta_test_memory_source STATIC ${support}/MemoryByteSource.cpp)
target_include_directories(korvanta_test_memory_source PUBLIC ${support})
target_link_libraries(korvanta_test_memory_source PUBLIC korvanta_wire)

add_library(korvanta_test_memory_peer STATIC ${support}/MemoryConnection.cpp)
target_link_libraries(korvanta_test_memory_peer PUBLIC korvanta_test_memory_source korvanta_token korvanta_token_internals)

add_library(korvanta_test_tls_peer STATIC ${support}/LoopbackTlsPeer.cpp)
target_include_directories(korvanta_test_tls_peer PUBLIC ${support})
target_compile_definitions(korvanta_test_tls_peer PRIVATE KORVANTA_TEST_CERTS_DIR="${KORVANTA_TEST_CERTS}")
target_link_libraries(korvanta_test_tls_peer PUBLIC korvanta_test_loopback OpenSSL::SSL Threads::Threads)

add_library(korvanta_test_connectors STATIC ${support}/TestConnectors.cpp)
target_include_directories(korvanta_test_connectors PUBLIC ${support})
target_link_libraries(korvanta_test_connectors PUBLIC korvanta_token korvanta_token_internals korvanta_test_loopback)
