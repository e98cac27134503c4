# The rule cmake/TokenHost.cmake applies to KORVANTA_TOKEN_HOST when CMake configures,
# row by row: names it must accept, and values that would put a port, a scheme, a path
# or an address into the URL, or that no resolver takes as a name.
#   cmake -P tests/build/token_host_rule.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/TokenHost.cmake)

string(REPEAT "a" 63 label63)
string(REPEAT "a" 64 label64)
string(REPEAT "a.b" 85 long255)  # 255 bytes of valid labels
set(accepted
  "aip.baidubce.com" "a.b" "A-1.example" "xn--bcher-kva.example" "1.2.3.x" "${label63}.com")
set(refused
  "localhost" "127.0.0.1" "aip.baidubce.com:443" "https://aip.baidubce.com" "aip.baidubce.com/oauth"
  "user@host.com" "-a.com" "a-.com" ".a.com" "a..com" "a.com." "a b.com" "a_b.com" "${label64}.com" "${long255}")

set(failures 0)
foreach(host IN LISTS accepted)
  korvanta_token_host_problem("${host}" problem)
  if(problem)
    message(SEND_ERROR "refused '${host}': ${problem}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
# The empty value cannot sit in a list, so it comes as an item of its own.
foreach(host IN LISTS refused ITEMS "")
  korvanta_token_host_problem("${host}" problem)
  if(NOT problem)
    message(SEND_ERROR "accepted '${host}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} row(s) of the token host rule failed")
endif()
