# The Debian package, checked as an installer and a desktop see it: built with cpack once (the fixture), then
# unpacked files, control fields, both metadata validators, the license, changelog and manual page, Debian's
# package checker and the hardening of the packaged program. The reproducibility check builds the package once more
# in another folder from the same sources (a few minutes). Only where the window and its packaging are built.
if(KORVANTA_BUILD_APP)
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
  add_test(NAME packaging.docs
           COMMAND bash ${korvanta_deb_check} docs ${korvanta_deb_work} ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}/LICENSE)
  add_test(NAME packaging.lintian COMMAND bash ${korvanta_deb_check} lintian ${korvanta_deb_work})
  add_test(NAME packaging.hardening COMMAND bash ${korvanta_deb_check} hardening ${korvanta_deb_work})
  set_tests_properties(packaging.layout packaging.control packaging.desktop_entry packaging.metainfo
                       packaging.docs packaging.lintian packaging.hardening
                       PROPERTIES FIXTURES_REQUIRED korvanta_deb)

  add_test(NAME packaging.reproducible
           COMMAND bash ${korvanta_deb_check} reproducible ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
                   ${korvanta_deb_work} ${CMAKE_CURRENT_BINARY_DIR}/packaging-reproducible)
  # The package of this build against one built again in another folder. That build runs niced, so it needs no
  # machine of its own: the tests beside it (the speech walks above all, which mostly wait for a screen reader)
  # keep their pace. Started early (a high cost), it runs beside the others rather than alone after them.
  set_tests_properties(packaging.reproducible PROPERTIES FIXTURES_REQUIRED korvanta_deb TIMEOUT 1800 COST 1000)

  set_tests_properties(packaging.build packaging.layout packaging.control packaging.desktop_entry
                       packaging.metainfo packaging.docs packaging.lintian packaging.hardening
                       packaging.reproducible PROPERTIES LABELS packaging
                       ENVIRONMENT "${KORVANTA_IDENTITY_ENVIRONMENT}")
endif()
