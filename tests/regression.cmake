# Regression tests for findings of the fuzzers, the sanitizer run and the start-up
# measurement (bench/), each beside the fix it guards.
if(TARGET korvanta_gui)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(startup_icon_test ${CMAKE_CURRENT_LIST_DIR}/StartUpIconTest.cpp)
  target_link_libraries(startup_icon_test PRIVATE korvanta_gui_test_support)
  gtest_discover_tests(startup_icon_test DISCOVERY_TIMEOUT 30
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 60)
endif()
