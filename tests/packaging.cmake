# The Debian package, checked as an installer and a desktop see it: built with cpack once (the fixture), then
# unpacked files, control fields and both metadata validators. Only where the window and its packaging are built.
if(KORVANTA_BUILD_APP AND EXISTS ${PROJECT_SOURCE_DIR}/packaging/CMakeLists.txt)
  set(korvanta_deb_check ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check-deb.sh)
  set(korvanta_deb_work ${CMAKE_CURRENT_BINARY_DIR}/packaging-deb)

  add_test(NAME packaging.build
           COMMAND bash ${korvanta_deb_check} build ${PROJECT_BINARY_DIR} ${korvanta_deb_work})
  set_tests_properties(packaging.build PROPERTIES FIXTURES_SETUP korvanta_deb)

  add_test(NAME packaging.layout COMMAND bash ${korvanta_deb_check} layout ${korvanta_deb_work})
  add_test(NAME packaging.control
           COMMAND bash ${korvanta_deb_check} control ${korvanta_deb_work} ${PROJECT_VERSION})
  add_test(NAME packaging.desktop_entry COMMAND bash ${korvanta_deb_check} desktop ${korvanta_deb_work})
  add_test(NAME packaging.metainfo
           COMMAND bash ${korvanta_deb_check} metainfo ${korvanta_deb_work} ${KORVANTA_MAKER_HOST} ${PROJECT_VERSION})
  set_tests_properties(packaging.layout packaging.control packaging.desktop_entry packaging.metainfo
                       PROPERTIES FIXTURES_REQUIRED korvanta_deb)

  set_tests_properties(packaging.build packaging.layout packaging.control packaging.desktop_entry
                       packaging.metainfo PROPERTIES LABELS packaging)
endif()
