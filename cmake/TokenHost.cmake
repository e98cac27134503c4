# The token host goes into the URL the product posts to exactly as set (https://<host>/oauth/2.0/token), so a
# value holding a port, a scheme or a path would go out as is, and an address would be sent as a server name
# (SNI carries names only). Checked once here, when CMake configures, instead of by a test of the built program.
#
# A host is accepted when it is a DNS name: at most 253 bytes; at least two dot-separated labels; each label 1 to
# 63 letters, digits and inner hyphens; the last label not all digits. Usable in script mode too:
#   cmake -DHOST=<name> -P cmake/TokenHost.cmake
function(korvanta_token_host_problem host out)
  set(problem "")
  string(LENGTH "${host}" length)
  if(length EQUAL 0)
    set(problem "it is empty")
  elseif(length GREATER 253)
    set(problem "it is longer than 253 bytes")
  elseif(NOT host MATCHES "^[A-Za-z0-9.-]+$")
    set(problem "it holds a character other than letters, digits, '-' and '.' (a scheme, port or path?)")
  else()
    string(REPLACE "." ";" labels "${host}")
    # A trailing or doubled dot leaves an empty label, which the list would drop.
    if(host MATCHES "^\\.|\\.$|\\.\\.")
      set(problem "it has an empty label")
    endif()
    list(LENGTH labels count)
    if(NOT problem AND count LESS 2)
      set(problem "it is a single label")
    endif()
    foreach(label IN LISTS labels)
      string(LENGTH "${label}" label_length)
      if(problem)
        break()
      elseif(label_length GREATER 63)
        set(problem "the label '${label}' is longer than 63 bytes")
      elseif(label MATCHES "^-|-$")
        set(problem "the label '${label}' starts or ends with '-'")
      endif()
    endforeach()
    list(GET labels -1 last)
    if(NOT problem AND last MATCHES "^[0-9]+$")
      set(problem "it is an address, not a name")
    endif()
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

function(korvanta_check_token_host host)
  korvanta_token_host_problem("${host}" problem)
  if(problem)
    message(FATAL_ERROR "KORVANTA_TOKEN_HOST '${host}' is no host name: ${problem}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  korvanta_check_token_host("${HOST}")
endif()
