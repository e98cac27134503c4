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
  ${CMAKE_CURRENT_LIST_DIR}/gui/WindowTest.cpp)
set_target_properties(gui_test PROPERTIES AUTOMOC ON)
target_include_directories(gui_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gui)
target_link_libraries(gui_test PRIVATE korvanta_gui Qt6::Test GTest::gtest)

set(KORVANTA_GUI_TEST_EMPTY_CERT_DIR ${CMAKE_CURRENT_BINARY_DIR}/gui-empty-cert-dir)
file(MAKE_DIRECTORY ${KORVANTA_GUI_TEST_EMPTY_CERT_DIR})
gtest_discover_tests(gui_test
  PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=disabled:;SSL_CERT_FILE=${KORVANTA_TEST_CERTS}/ca.pem;SSL_CERT_DIR=${KORVANTA_GUI_TEST_EMPTY_CERT_DIR}"
  TIMEOUT 120)
