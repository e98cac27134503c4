# The window tests: the real TForm1 from its layout, on Qt's offscreen platform. The
# token commands run against the loopback TLS peer, trusted through the environment only.
if(NOT TARGET korvanta_gui)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

# Every GUI test program links this: the one offscreen main(), set up as start-up sets
# up the tool, and the helpers that find the window's widgets, answer its boxes and catch
# the links it opens.
add_library(korvanta_gui_test_support OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/gui/GuiTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/GuiSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/GuiSupport.h)
target_include_directories(korvanta_gui_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/gui)
# LaidOut builds the window's layout on its own, from the same Unit1.ui.
set_target_properties(korvanta_gui_test_support PROPERTIES AUTOMOC ON AUTOUIC ON
  AUTOUIC_SEARCH_PATHS ${KORVANTA_LAYOUT_DIR})
target_link_libraries(korvanta_gui_test_support PUBLIC korvanta_gui Qt6::Test GTest::gtest)

add_executable(gui_test
  ${CMAKE_CURRENT_LIST_DIR}/gui/WindowTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/DesktopTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/MessageBoxTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/TokenCommandTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/SecretClipboardTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/BackgroundTaskTest.cpp)
set_target_properties(gui_test PROPERTIES AUTOMOC ON)
target_link_libraries(gui_test PRIVATE korvanta_gui_test_support korvanta_test_tls_peer korvanta_test_loopback korvanta_test_keys)

# Trust store from the exchange tests' helper; no session bus may outlive a test.
korvanta_discover_tls_tests(gui_test
  PROPERTIES TIMEOUT 120
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" "DBUS_SESSION_BUS_ADDRESS=disabled:")

# The window at the scale factors of HiDPI desktops: it scales as a whole, no caption is
# clipped and the message box shows its whole text. (Scale 1 is among the tests above.)
foreach(factor 1.25 1.5 2)
  string(REPLACE "." "_" name ${factor})
  add_test(NAME gui.scale_${name} COMMAND gui_test --gtest_filter=ScaledWindow.*:*MessageBoxText.*:MessageBoxOnScreen.*)
  set_tests_properties(gui.scale_${name} PROPERTIES TIMEOUT 60
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=disabled:;QT_SCALE_FACTOR=${factor}")
endforeach()

# The started program, probed from outside by a process of the same user: no ptrace, no
# /proc/PID/mem, no core file.
add_executable(ProcessProtectionTest ${CMAKE_CURRENT_LIST_DIR}/ProcessProtectionTest.cpp)
target_compile_definitions(ProcessProtectionTest PRIVATE KORVANTA_PROGRAM="$<TARGET_FILE:korvanta>")
target_link_libraries(ProcessProtectionTest PRIVATE GTest::gtest_main)
add_dependencies(ProcessProtectionTest korvanta)
gtest_discover_tests(ProcessProtectionTest DISCOVERY_TIMEOUT 30
  PROPERTIES TIMEOUT 60 ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=disabled:")

# The token on a real X11 clipboard and at the program's end: the window (clipboard_window,
# the program with its endpoint on a loopback peer, driven from standard input) on Qt's xcb
# platform in Xvfb, beside a clipboard manager and another client (x11_clipboard, on xcb).
find_package(X11 REQUIRED)
add_executable(x11_clipboard ${CMAKE_CURRENT_LIST_DIR}/gui/X11ClipboardClient.cpp)
target_link_libraries(x11_clipboard PRIVATE X11::xcb)
add_executable(clipboard_window ${CMAKE_CURRENT_LIST_DIR}/gui/ClipboardWindow.cpp)
target_link_libraries(clipboard_window PRIVATE korvanta_gui korvanta_test_tls_peer korvanta_test_keys Qt6::Test)

foreach(case token own_field other_client selection)
  add_test(NAME gui.x11_clipboard.${case}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/gui/clipboard_quit.sh ${case}
                   $<TARGET_FILE:x11_clipboard> $<TARGET_FILE:clipboard_window>)
  set_tests_properties(gui.x11_clipboard.${case} PROPERTIES TIMEOUT 120
    ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=disabled:;SSL_CERT_FILE=${KORVANTA_TEST_CERTS}/ca.pem;SSL_CERT_DIR=${KORVANTA_EMPTY_CERT_DIR}")
endforeach()
