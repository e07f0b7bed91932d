# What both Windows cross builds share (included by cmake/mingw-w64-x86_64.cmake and
# cmake/mingw-w64-i686.cmake, which set HOPGATE_MINGW_PREFIX and the processor first).
# The POSIX threads flavour of the compiler gives the full C++ thread library; the programs
# are linked statically, so nothing of it (nor of the C++ runtime) has to lie beside them.
set(CMAKE_SYSTEM_NAME Windows)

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
