# Windows: OpenSSL's DLLs from the deps folder (scripts/windows-deps.sh) go next to every program that opens them,
# the one folder it loads them from.
function(korvanta_copy_openssl_dlls target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${KORVANTA_WINDOWS_DEPS}/bin/libcrypto-3-x64.dll ${KORVANTA_WINDOWS_DEPS}/bin/libssl-3-x64.dll
            $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
