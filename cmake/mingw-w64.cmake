# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread model: std::thread and std::mutex
# need it). scripts/windows-build passes this file and QV7_WINDOWS_PREFIX, the folder the third-party parts
# (jsoncpp, curl, GoogleTest) were installed into; it also builds Qt for Windows with this file (no prefix then).
# QV7_WINDOWS_QT_PREFIX names that Qt for a build that uses it (scripts/windows-qt-smoke).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QV7_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QV7_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV7_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QV7_MINGW_TRIPLE}-windres)

# Try-compiles and the third-party builds see the same variables.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV7_WINDOWS_PREFIX QV7_WINDOWS_CACHE QV7_WINDOWS_QT_PREFIX)
if(NOT QV7_WINDOWS_PREFIX AND DEFINED ENV{QV7_WINDOWS_PREFIX})
  set(QV7_WINDOWS_PREFIX $ENV{QV7_WINDOWS_PREFIX})
endif()

# Headers, libraries and packages come only from the Windows side; programs (ninja, pkg-config) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QV7_MINGW_TRIPLE})
if(QV7_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${QV7_WINDOWS_PREFIX})
  list(PREPEND CMAKE_PREFIX_PATH ${QV7_WINDOWS_PREFIX})
endif()
# Qt's own packages find its host tools (moc, rcc, uic) through QT_HOST_PATH, outside these roots.
if(QV7_WINDOWS_QT_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${QV7_WINDOWS_QT_PREFIX})
  list(PREPEND CMAKE_PREFIX_PATH ${QV7_WINDOWS_QT_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the Windows side only: the parts' own .pc files and mingw's (zlib). Without a prefix
# (Qt's build) only mingw's: an empty prefix would have made it /lib/pkgconfig, the host's.
if(QV7_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${QV7_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${QV7_MINGW_TRIPLE}/lib/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/${QV7_MINGW_TRIPLE}/lib/pkgconfig")
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Programs that run alone on a user's machine: the C and C++ runtimes and winpthread linked in, no DLL beside
# the .exe to go missing.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests and test discovery run the .exe files through wine (scripts/wine-run sets up the prefix and DLL path);
# its prefix lives in the cache folder scripts/windows-build names.
get_filename_component(QV7_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ABSOLUTE)
if(QV7_WINDOWS_CACHE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV7_WINE_RUN} --cache ${QV7_WINDOWS_CACHE})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV7_WINE_RUN})
endif()
