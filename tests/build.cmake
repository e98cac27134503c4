# The build's own rules, run as scripts: the token host check CMake applies when it
# configures (cmake/TokenHost.cmake), against a table of hosts.
add_test(NAME build.token_host_rule COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_SOURCE_DIR}/build/token_host_rule.cmake)
set_tests_properties(build.token_host_rule PROPERTIES LABELS build)
