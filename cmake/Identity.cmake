# The tool's identity, each fact in one place: the application id, the sizes of its icon, its title and its
# versions. Everything else is made from these: the program and the tests read the header written here
# (KorvantaIdentity.h, target korvanta_identity), the window's layout, the package's files and the Windows
# resources are configured from the variables, and CTest hands them to the scripts that check the result
# (KORVANTA_IDENTITY_ENVIRONMENT).
set(KORVANTA_APP_ID "com.example.korvanta")
set(KORVANTA_ICON_SIZES 16 32 48 64 128 256)

# The title the window shows (then the shown version, no separator); the first page and the boxes' caption too.
set(KORVANTA_SOFT_TITLE "Korvanta")

# Two versions, as the tool has always had: the package's, which is the project's (PROJECT_VERSION, set by project()
# in CMakeLists.txt; also the executable's and the zip's), and the one the user sees in the caption and sends with
# the update link. The latter is written into the layout's hidden field Edit_SoftVer (app/Unit1.ui.in and
# win/Layout.cpp), which the window reads at the moment it needs it.
set(KORVANTA_SHOWN_VERSION "1.01.20200605")
set(KORVANTA_WINDOW_TITLE "${KORVANTA_SOFT_TITLE}${KORVANTA_SHOWN_VERSION}")
# Windows wants four numbers: the version block's FILEVERSION, its strings and the manifest's assemblyIdentity.
set(KORVANTA_WINDOWS_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
string(REPLACE "." "," KORVANTA_WINDOWS_VERSION_COMMAS "${KORVANTA_WINDOWS_VERSION}")

string(JOIN ", " KORVANTA_ICON_SIZES_LIST ${KORVANTA_ICON_SIZES})
configure_file(${CMAKE_CURRENT_LIST_DIR}/KorvantaIdentity.h.in ${PROJECT_BINARY_DIR}/generated/KorvantaIdentity.h
               @ONLY)
add_library(korvanta_identity INTERFACE)
target_include_directories(korvanta_identity INTERFACE ${PROJECT_BINARY_DIR}/generated)

# The Qt window's layout, with the shown version in it. The window (app/), the tests' bare layout and the start-up
# floor (bench/) all build on this one file: uic finds it in KORVANTA_LAYOUT_DIR.
set(KORVANTA_LAYOUT_DIR ${PROJECT_BINARY_DIR}/generated/layout)
configure_file(${PROJECT_SOURCE_DIR}/app/Unit1.ui.in ${KORVANTA_LAYOUT_DIR}/Unit1.ui @ONLY)

# For the scripts and Python tests CTest runs: add to a test with
#   set_property(TEST name APPEND PROPERTY ENVIRONMENT ${KORVANTA_IDENTITY_ENVIRONMENT})
string(JOIN " " korvanta_icon_sizes_words ${KORVANTA_ICON_SIZES})
set(KORVANTA_IDENTITY_ENVIRONMENT
    "KORVANTA_APP_ID=${KORVANTA_APP_ID}"
    "KORVANTA_ICON_SIZES=${korvanta_icon_sizes_words}"
    "KORVANTA_PACKAGE_VERSION=${PROJECT_VERSION}"
    "KORVANTA_SHOWN_VERSION=${KORVANTA_SHOWN_VERSION}"
    "KORVANTA_SOFT_TITLE=${KORVANTA_SOFT_TITLE}"
    "KORVANTA_WINDOW_TITLE=${KORVANTA_WINDOW_TITLE}")
