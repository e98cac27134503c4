# Test: PROGRAM imports no DLL of the compiler's (libstdc++, libgcc, winpthread), so it runs without them.
# cmake -DOBJDUMP=<mingw objdump> -DPROGRAM=<exe> -P NoCompilerDlls.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
if(NOT imports)
  message(FATAL_ERROR "${PROGRAM}: objdump shows no imported DLL at all")
endif()
list(TRANSFORM imports REPLACE "^DLL Name: " "")
message(STATUS "${PROGRAM} imports: ${imports}")
foreach(dll IN LISTS imports)
  if(dll MATCHES "^(libstdc\\+\\+|libgcc|libwinpthread)")
    message(FATAL_ERROR "${PROGRAM} imports the compiler's ${dll}")
  endif()
endforeach()
