# The two token extractions: pure functions over the reply text, no network.
add_executable(extraction_test ${CMAKE_CURRENT_LIST_DIR}/TokenExtractionTest.cpp)
target_link_libraries(extraction_test PRIVATE korvanta_token GTest::gtest_main)
gtest_discover_tests(extraction_test)
