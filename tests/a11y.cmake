# The window as a screen reader meets it: the real program under a virtual X server with
# a window manager, its own session bus and the AT-SPI registry, read with pyatspi and
# driven with xdotool. One test per check; each starts its own display, buses and program.
if(NOT TARGET korvanta)
  return()
endif()

foreach(check window_role names label_relations about_page_focus secret_off_the_bus paste_announced)
  add_test(NAME a11y.${check}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/a11y/run.sh $<TARGET_FILE:korvanta> ${check})
  set_tests_properties(a11y.${check} PROPERTIES TIMEOUT 120 LABELS a11y)
endforeach()
