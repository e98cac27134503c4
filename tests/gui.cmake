# The window tests: the real TForm1 from its layout, on Qt's offscreen platform. The
# token commands run against the loopback TLS peer, trusted through the environment only.
if(NOT TARGET korvanta_gui)
  return()
endif()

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

# They trust the loopback peer's CA only; no session bus may outlive a test.
set(korvanta_gui_test_env QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled:)
korvanta_add_gtest(gui_test OWN_MAIN TLS_TRUST TIMEOUT 120 ENV ${korvanta_gui_test_env}
  SOURCES gui/WindowTest.cpp gui/DesktopTest.cpp gui/MessageBoxTest.cpp gui/TokenCommandTest.cpp
          gui/SecretClipboardTest.cpp gui/BackgroundTaskTest.cpp
  LINKS korvanta_gui_test_support korvanta_test_tls_peer korvanta_test_loopback korvanta_test_keys)
set_target_properties(gui_test PROPERTIES AUTOMOC ON)

# The window at the scale factors of HiDPI desktops: it scales as a whole, no caption is
# clipped and the message box shows its whole text. (Scale 1 is among the tests above.)
foreach(factor 1.25 1.5 2)
  string(REPLACE "." "_" name ${factor})
  add_test(NAME gui.scale_${name} COMMAND gui_test --gtest_filter=ScaledWindow.*:*MessageBoxText.*:MessageBoxOnScreen.*)
  set_tests_properties(gui.scale_${name} PROPERTIES TIMEOUT 60
    ENVIRONMENT "${korvanta_gui_test_env};QT_SCALE_FACTOR=${factor}")
endforeach()

# The started program, probed from outside by a process of the same user: no ptrace, no
# /proc/PID/mem, no core file.
korvanta_add_gtest(ProcessProtectionTest SOURCES ProcessProtectionTest.cpp TIMEOUT 60
                   ENV DBUS_SESSION_BUS_ADDRESS=disabled:)
target_compile_definitions(ProcessProtectionTest PRIVATE KORVANTA_PROGRAM="$<TARGET_FILE:korvanta>")
add_dependencies(ProcessProtectionTest korvanta)

# The token on a real X11 clipboard and at the program's end: the test window (clipboard_window,
# tests/CMakeLists.txt) on Qt's xcb platform in Xvfb, beside a clipboard manager and another
# client (x11_clipboard, on xcb).
find_package(X11 REQUIRED)
add_executable(x11_clipboard ${CMAKE_CURRENT_LIST_DIR}/gui/X11ClipboardClient.cpp)
target_link_libraries(x11_clipboard PRIVATE X11::xcb)

foreach(case token own_field other_client selection)
  add_test(NAME gui.x11_clipboard.${case}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/gui/clipboard_quit.sh ${case}
                   $<TARGET_FILE:x11_clipboard> $<TARGET_FILE:clipboard_window>)
  set_tests_properties(gui.x11_clipboard.${case} PROPERTIES TIMEOUT 120
    ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=disabled:;${KORVANTA_TEST_TRUST_ENV}")
endforeach()

# A finding of the start-up measurement (bench/), beside the fix it guards: the window's icon at start-up.
korvanta_add_gtest(StartUpIconTest SOURCES StartUpIconTest.cpp OWN_MAIN TIMEOUT 60 ENV QT_QPA_PLATFORM=offscreen
                   LINKS korvanta_gui_test_support)
