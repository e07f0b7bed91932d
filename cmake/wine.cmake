# The Wine side of the Windows build: one Wine prefix in the build tree, made when the build
# is, with the serial ports COM1 to COM32 mapped to symbolic links in the build tree's
# wine/ports directory. A test that needs a caller's line points one of those links at its own
# pseudo-terminal (tests/support/pty.cpp); Wine follows the link at every open, so no restart
# of Wine is needed.
find_program(HOPGATE_WINESERVER NAMES wineserver wineserver64
             HINTS /usr/lib/wine REQUIRED)
set(HOPGATE_WINE_DIR ${PROJECT_BINARY_DIR}/wine)
set(HOPGATE_WINE_PREFIX ${HOPGATE_WINE_DIR}/prefix)
set(HOPGATE_WINE_PORTS ${HOPGATE_WINE_DIR}/ports)
set(HOPGATE_WINE_PORT_COUNT 32)
set(HOPGATE_WINE_RUN ${HOPGATE_WINE_DIR}/run)
# A 64-bit prefix for the 64-bit programs, a 32-bit one (a 32-bit Windows) for the 32-bit
# programs: set by the toolchain file.
if(NOT HOPGATE_WINE_ARCH)
  set(HOPGATE_WINE_ARCH win64)
endif()
# Wine's own loader for the programs' kind, which runs the program in its own process: a
# test's process id is the program's, and a signal reaches it. (Debian's wine script starts
# the 32-bit loader whenever wine32 is installed, which hands a 64-bit program to start.exe,
# in another process; under load that start now and then fails: "ShellExecuteEx failed".)
if(HOPGATE_WINE_ARCH STREQUAL "win32")
  find_program(HOPGATE_WINE_LOADER NAMES wine HINTS /usr/lib/wine REQUIRED)
else()
  find_program(HOPGATE_WINE_LOADER NAMES wine64 HINTS /usr/lib/wine REQUIRED)
endif()
set(HOPGATE_WINE ${HOPGATE_WINE_LOADER})
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine_run.in ${HOPGATE_WINE_RUN}
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE
               @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${HOPGATE_WINE_RUN})

add_custom_command(
  OUTPUT ${HOPGATE_WINE_DIR}/prefix.stamp
  COMMAND ${CMAKE_COMMAND} -DWINE=${HOPGATE_WINE} -DWINESERVER=${HOPGATE_WINESERVER}
          -DPREFIX=${HOPGATE_WINE_PREFIX} -DWINEARCH=${HOPGATE_WINE_ARCH} -DPORTS=${HOPGATE_WINE_PORTS}
          -DPORT_COUNT=${HOPGATE_WINE_PORT_COUNT} -P ${CMAKE_CURRENT_LIST_DIR}/wine_prefix.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${HOPGATE_WINE_DIR}/prefix.stamp
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/wine_prefix.cmake ${HOPGATE_WINE_RUN}
  COMMENT "Making the Wine prefix for the tests")
add_custom_target(wine_prefix ALL DEPENDS ${HOPGATE_WINE_DIR}/prefix.stamp)

# Ends the warm Wine server after the tests (see wine_run.in).
add_test(NAME wine_server_stop
         COMMAND sh -c "WINEPREFIX='${HOPGATE_WINE_PREFIX}' '${HOPGATE_WINESERVER}' -k || true")
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine_server)
