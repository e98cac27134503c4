# Wire formats: body encoding, reply reading, text decoding. These link only the
# wire library, never the sockets or TLS.

foreach(wire_test QuotedPrintableTest FormDataBodyTest ResponseBufferTest ReplyHeadTest ReplyReaderTest
                  StatusPolicyTest)
  add_executable(${wire_test} ${CMAKE_CURRENT_SOURCE_DIR}/${wire_test}.cpp)
  target_link_libraries(${wire_test} PRIVATE korvanta_wire korvanta_test_memory_source korvanta_test_keys GTest::gtest_main)
  gtest_discover_tests(${wire_test} DISCOVERY_TIMEOUT 30)
endforeach()
