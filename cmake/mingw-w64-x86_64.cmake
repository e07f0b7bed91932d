# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (g++-mingw-w64-x86-64); its
# tests run in a 64-bit Wine prefix.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HOPGATE_MINGW_PREFIX x86_64-w64-mingw32)
set(HOPGATE_WINDOWS_ARCH x64)
set(HOPGATE_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
