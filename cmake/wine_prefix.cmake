# Makes the Wine prefix PREFIX afresh, with COM1 to COM<PORT_COUNT> mapped to the links
# PORTS/com1 ... (run with cmake -P; see wine.cmake).
file(REMOVE_RECURSE ${PREFIX})
# Wine itself, not the tests' wrapper: the wrapper's server would stay.
set(WINE_RUN ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} WINEARCH=${WINEARCH} WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml=" ${WINE})
file(MAKE_DIRECTORY ${PORTS})
execute_process(COMMAND ${WINE_RUN} wineboot --init RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wineboot failed (${result})")
endif()
# All ports in one import: a registry file of the values COM1 ... under
# HKEY_LOCAL_MACHINE\Software\Wine\Ports.
set(reg "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n")
foreach(n RANGE 1 ${PORT_COUNT})
  string(APPEND reg "\"COM${n}\"=\"${PORTS}/com${n}\"\r\n")
endforeach()
file(WRITE ${PORTS}/../ports.reg "${reg}")
execute_process(COMMAND ${WINE_RUN} regedit /S ${PORTS}/../ports.reg
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the registry values COM1 to COM${PORT_COUNT} could not be set (${result})")
endif()
# The registry reaches the prefix's files when the server ends; Wine makes the device links
# of the new ports (PREFIX/dosdevices/com1 ...) when it starts next, so it is started once
# more here, before any test runs.
execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} ${WINESERVER} -w)
execute_process(COMMAND ${WINE_RUN} cmd /c exit 0 OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} ${WINESERVER} -w)
foreach(n RANGE 1 ${PORT_COUNT})
  if(NOT IS_SYMLINK ${PREFIX}/dosdevices/com${n})
    message(FATAL_ERROR "Wine has made no device link for COM${n}")
  endif()
endforeach()
