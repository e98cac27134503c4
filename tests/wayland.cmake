# The real program on a real Wayland compositor (weston), natively through Qt's Wayland
# platform plugin: the window at output scales 1 and 2 on the headless backend, and the
# clipboard through weston's X11 backend inside Xvfb, which gives weston a seat.
if(TARGET korvanta)
  set(korvanta_smoke ${CMAKE_CURRENT_SOURCE_DIR}/wayland/smoke.sh)
  add_test(NAME wayland.window COMMAND bash ${korvanta_smoke} window $<TARGET_FILE:korvanta> 1)
  add_test(NAME wayland.window_scale_2 COMMAND bash ${korvanta_smoke} window $<TARGET_FILE:korvanta> 2)
  add_test(NAME wayland.clipboard COMMAND bash ${korvanta_smoke} clipboard $<TARGET_FILE:korvanta>)
  # The test window (tests/CMakeLists.txt) on the same seat: the token's secret mark on the Wayland
  # clipboard. It trusts its loopback endpoint through the environment.
  add_test(NAME wayland.secret_clipboard COMMAND bash ${korvanta_smoke} secret $<TARGET_FILE:clipboard_window>)
  set(korvanta_smoke_environment "DBUS_SESSION_BUS_ADDRESS=disabled:" ${KORVANTA_IDENTITY_ENVIRONMENT})
  if(KORVANTA_SANITIZE)
    # At exit Qt 6.4's Wayland plugin and libxkbcommon leave allocations behind (the
    # keymap, the clipboard's offered data), which would fail every run here. The window
    # tests keep leak checking on for the program's own code.
    list(APPEND korvanta_smoke_environment "ASAN_OPTIONS=detect_leaks=0")
  endif()
  set_tests_properties(wayland.window wayland.window_scale_2 wayland.clipboard wayland.secret_clipboard
                       PROPERTIES TIMEOUT 120 LABELS wayland
                       ENVIRONMENT "${korvanta_smoke_environment}")
  set_property(TEST wayland.secret_clipboard APPEND PROPERTY ENVIRONMENT ${KORVANTA_TEST_TRUST_ENV})
  # Its keys go through weston's X11 backend one after another: beside the whole suite the
  # machine's load, not the program, decides whether they all land in time.
  set_tests_properties(wayland.clipboard PROPERTIES RUN_SERIAL TRUE)
endif()
