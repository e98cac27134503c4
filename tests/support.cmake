# Fixtures every test area shares, and the benchmarks and fuzzers too: the loopback
# port the peers listen on, the keys the tests send and the in-memory ByteSource.
# Included by tests/CMakeLists.txt, and by fuzz/CMakeLists.txt in a build without tests.
add_library(korvanta_test_loopback STATIC ${CMAKE_CURRENT_LIST_DIR}/support/LoopbackPort.cpp)
target_include_directories(korvanta_test_loopback PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support)

add_library(korvanta_test_keys INTERFACE)
target_include_directories(korvanta_test_keys INTERFACE ${CMAKE_CURRENT_LIST_DIR}/support)

# The reply reader's source in the wire tests, the exchange tests and the reply fuzzer.
add_library(korvanta_test_memory_source STATIC ${CMAKE_CURRENT_LIST_DIR}/support/MemoryByteSource.cpp)
target_include_directories(korvanta_test_memory_source PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support)
target_link_libraries(korvanta_test_memory_source PUBLIC korvanta_wire)
