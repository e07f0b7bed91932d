# Cross build for 32-bit Windows with Debian's MinGW-w64 compiler (g++-mingw-w64-i686): the
# programs for the 32-bit editions, where a DOS board runs natively (NTVDM) and a 64-bit
# program cannot start. Its tests run in a 32-bit Wine prefix (Debian's wine32:i386).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(HOPGATE_MINGW_PREFIX i686-w64-mingw32)
set(HOPGATE_WINDOWS_ARCH x86)
set(HOPGATE_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
