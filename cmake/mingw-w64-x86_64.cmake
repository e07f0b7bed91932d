# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (g++-mingw-w64-x86-64).
# The POSIX threads flavour of the compiler gives the full C++ thread library; the programs
# are linked statically, so nothing of it (nor of the C++ runtime) has to lie beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HOPGATE_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${HOPGATE_MINGW_PREFIX}-g++-posix ${HOPGATE_MINGW_PREFIX}-g++
             REQUIRED)
# C only for GoogleTest's own build.
find_program(CMAKE_C_COMPILER NAMES ${HOPGATE_MINGW_PREFIX}-gcc-posix ${HOPGATE_MINGW_PREFIX}-gcc
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${HOPGATE_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${HOPGATE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program of this build, tests included, carries its runtime: no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
