# Fixtures every test area shares, and the benchmarks too: the loopback port the
# peers listen on and the keys the tests send.
add_library(korvanta_test_loopback STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/LoopbackPort.cpp)
target_include_directories(korvanta_test_loopback PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)

add_library(korvanta_test_keys INTERFACE)
target_include_directories(korvanta_test_keys INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/support)
