# The window tests: the real TForm1 from its layout, on Qt's offscreen platform. The
# token commands run against the loopback TLS peer, trusted through the environment only.
if(NOT TARGET korvanta_gui)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_executable(gui_test
  ${CMAKE_CURRENT_LIST_DIR}/gui/GuiTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/GuiSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/GuiSupport.h
  ${CMAKE_CURRENT_LIST_DIR}/gui/WindowTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/TokenCommandTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/BackgroundTaskTest.cpp)
set_target_properties(gui_test PROPERTIES AUTOMOC ON)
target_include_directories(gui_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gui)
target_link_libraries(gui_test PRIVATE korvanta_gui korvanta_test_tls_peer Qt6::Test GTest::gtest)

# Trust store from the exchange tests' helper; no session bus may outlive a test.
korvanta_discover_tls_tests(gui_test
  PROPERTIES TIMEOUT 120
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" "DBUS_SESSION_BUS_ADDRESS=disabled:")
