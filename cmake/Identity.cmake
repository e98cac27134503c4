# The tool's identity, each fact in one place: the application id, the sizes of its icon and its versions. The
# program and the tests read them from the header written here (KorvantaIdentity.h, target korvanta_identity);
# the package reads the variables.
set(KORVANTA_APP_ID "com.example.korvanta")
set(KORVANTA_ICON_SIZES 16 32 48 64 128 256)

# Two versions, as the tool has always had: the package's (the project's version, also the executable's) and the
# one the user sees in the caption and sends with the update link. The latter is the text of the hidden field
# Edit_SoftVer, which the window reads at the moment it needs it, so the layout is its one place; it is read
# from there for the checks that need it outside the window.
file(READ ${PROJECT_SOURCE_DIR}/app/Unit1.ui korvanta_layout)
string(FIND "${korvanta_layout}" "name=\"Edit_SoftVer\"" korvanta_field)
string(SUBSTRING "${korvanta_layout}" ${korvanta_field} -1 korvanta_field_onwards)
string(REGEX MATCH "<property name=\"text\">[ \t\r\n]*<string>([^<]*)</string>" korvanta_match
       "${korvanta_field_onwards}")
if(korvanta_field EQUAL -1 OR NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "app/Unit1.ui: no text in the field Edit_SoftVer")
endif()
set(KORVANTA_SHOWN_VERSION "${CMAKE_MATCH_1}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/Unit1.ui)

string(JOIN ", " KORVANTA_ICON_SIZES_LIST ${KORVANTA_ICON_SIZES})
configure_file(${CMAKE_CURRENT_LIST_DIR}/KorvantaIdentity.h.in ${PROJECT_BINARY_DIR}/generated/KorvantaIdentity.h
               @ONLY)
add_library(korvanta_identity INTERFACE)
target_include_directories(korvanta_identity INTERFACE ${PROJECT_BINARY_DIR}/generated)
