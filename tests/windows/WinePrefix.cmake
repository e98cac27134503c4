# Test fixture: the Wine prefix that scripts/wine-env.sh makes is set up and in use, so no test makes one.
# cmake -P WinePrefix.cmake, in the environment ctest runs under.
if("$ENV{WINEPREFIX}" STREQUAL "" OR NOT EXISTS "$ENV{WINEPREFIX}/system.reg")
  message(FATAL_ERROR "no Wine prefix ready (WINEPREFIX='$ENV{WINEPREFIX}'): run `. scripts/wine-env.sh` first")
endif()
message(STATUS "Wine prefix: $ENV{WINEPREFIX}")
