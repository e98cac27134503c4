# The window as a screen reader meets it: the real program under a virtual X server with
# a window manager, its own session bus and the AT-SPI registry, read with pyatspi and
# driven with xdotool. One test per check; each starts its own display, buses and program.
if(NOT TARGET korvanta)
  return()
endif()

set(korvanta_a11y_run ${CMAKE_CURRENT_SOURCE_DIR}/a11y/run.sh)

foreach(check window_role names label_relations about_page_focus secret_off_the_bus paste_announced)
  add_test(NAME a11y.${check}
           COMMAND bash ${korvanta_a11y_run} a11y_test.py $<TARGET_FILE:korvanta> ${check})
  set_tests_properties(a11y.${check} PROPERTIES TIMEOUT 120 LABELS a11y ENVIRONMENT "${KORVANTA_IDENTITY_ENVIRONMENT}")
endforeach()

# What Orca says: the same session plus speech-dispatcher recording every utterance as
# text and Orca itself. The program is the product's start-up with its token endpoint on
# a loopback TLS peer (a11y/LoopbackWindow.cpp), so a token request can be heard whole.
# Without Orca or speech-dispatcher on the machine the tests skip and say so.
# Starting a session, speech-dispatcher and Orca takes longer than most walks, so
# a11y.speech walks all walks in one of them (a fresh program for each walk) and each
# a11y.speech.WALK reports its walk's outcome.
add_executable(korvanta_a11y_window ${CMAKE_CURRENT_SOURCE_DIR}/a11y/LoopbackWindow.cpp)
target_link_libraries(korvanta_a11y_window PRIVATE korvanta_gui korvanta_test_tls_peer)

set(korvanta_speech_walks field_text copy_token copy_empty_token token_request pages box_focus window)
set(korvanta_speech_run ${CMAKE_CURRENT_SOURCE_DIR}/a11y/speech_walks.sh)
set(korvanta_speech_results ${CMAKE_CURRENT_BINARY_DIR}/a11y-speech)
add_test(NAME a11y.speech
         COMMAND bash ${korvanta_speech_run} run ${korvanta_speech_results}
                 $<TARGET_FILE:korvanta_a11y_window> ${korvanta_speech_walks})
# Started early (a high cost), it runs beside the others rather than alone after them.
set_tests_properties(a11y.speech PROPERTIES TIMEOUT 900 COST 900 LABELS "a11y;speech" FIXTURES_SETUP korvanta_speech
  RESOURCE_LOCK orca
  ENVIRONMENT "${KORVANTA_TEST_TRUST_ENV};${KORVANTA_IDENTITY_ENVIRONMENT}")

foreach(walk ${korvanta_speech_walks})
  add_test(NAME a11y.speech.${walk} COMMAND bash ${korvanta_speech_run} report ${korvanta_speech_results} ${walk})
  set_tests_properties(a11y.speech.${walk} PROPERTIES TIMEOUT 10 LABELS "a11y;speech" SKIP_RETURN_CODE 77
    FIXTURES_REQUIRED korvanta_speech)
endforeach()
