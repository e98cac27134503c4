# The core (core/): the rules both windows follow, with no display. The session's table
# runs each request's body over the in-memory connection, never the network.
add_executable(TokenSessionTest ${CMAKE_CURRENT_SOURCE_DIR}/TokenSessionTest.cpp)
target_link_libraries(TokenSessionTest PRIVATE korvanta_core korvanta_test_memory_peer korvanta_test_keys
  GTest::gtest_main)
gtest_discover_tests(TokenSessionTest DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)

add_executable(WindowCaptionsTest ${CMAKE_CURRENT_SOURCE_DIR}/WindowCaptionsTest.cpp)
target_link_libraries(WindowCaptionsTest PRIVATE korvanta_core korvanta_identity GTest::gtest_main)
gtest_discover_tests(WindowCaptionsTest DISCOVERY_TIMEOUT 30)
