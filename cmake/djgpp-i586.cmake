# CMake toolchain file for the DOS programs: DJGPP's cross compiler for i586-pc-msdosdjgpp,
# 32-bit protected-mode programs that run on DOS with a DPMI host (CWSDPMI.EXE beside them on
# plain DOS and DOSBox; built in on NTVDM, Windows 9x and OS/2).
#   cmake --preset dos
# DJGPP_PREFIX (-D or environment) names the toolchain's directory; without it /opt/djgpp is
# used when it is there, else the compiler found on PATH.
set(CMAKE_SYSTEM_NAME Generic)  # CMake knows no DOS platform
set(CMAKE_SYSTEM_PROCESSOR i586)
set(HOPGATE_DOS ON)
set(djgpp_triple i586-pc-msdosdjgpp)

if(NOT DJGPP_PREFIX)
  if(DEFINED ENV{DJGPP_PREFIX})
    set(DJGPP_PREFIX "$ENV{DJGPP_PREFIX}")
  elseif(EXISTS /opt/djgpp/bin/${djgpp_triple}-g++)
    set(DJGPP_PREFIX /opt/djgpp)
  else()
    find_program(djgpp_cxx ${djgpp_triple}-g++)
    if(NOT djgpp_cxx)
      message(FATAL_ERROR "No DJGPP cross compiler: set DJGPP_PREFIX or put "
                          "${djgpp_triple}-g++ on PATH")
    endif()
    get_filename_component(DJGPP_PREFIX "${djgpp_cxx}" DIRECTORY)
    get_filename_component(DJGPP_PREFIX "${DJGPP_PREFIX}" DIRECTORY)
  endif()
endif()
set(DJGPP_PREFIX "${DJGPP_PREFIX}" CACHE PATH "DJGPP cross toolchain")

set(CMAKE_C_COMPILER "${DJGPP_PREFIX}/bin/${djgpp_triple}-gcc")
set(CMAKE_CXX_COMPILER "${DJGPP_PREFIX}/bin/${djgpp_triple}-g++")
set(CMAKE_AR "${DJGPP_PREFIX}/bin/${djgpp_triple}-ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${DJGPP_PREFIX}/bin/${djgpp_triple}-ranlib" CACHE FILEPATH "")
set(CMAKE_STRIP "${DJGPP_PREFIX}/bin/${djgpp_triple}-strip" CACHE FILEPATH "")

# The compiler finds its own headers and libraries; this root keeps find_* off the host's /usr.
set(CMAKE_FIND_ROOT_PATH "${DJGPP_PREFIX}/${djgpp_triple}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# gcc links straight to a DOS program (COFF behind an MZ stub). The stub tool writes NAME.exe
# in lower case whatever the output is called, so the programs are built as hopgat.exe and
# copied to their DOS names.
set(CMAKE_EXECUTABLE_SUFFIX ".exe")
set(CMAKE_EXECUTABLE_SUFFIX_C ".exe")
set(CMAKE_EXECUTABLE_SUFFIX_CXX ".exe")
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
