# The DOS package, hopgate-VERSION-dos.zip: both programs under their DOS names, the DPMI host
# that DOS and DOSBox lack, the DOS sysop's guide, a sample door batch file and the licences of
# what is in the programs; every text with CR LF line ends and every name 8.3, as DOS has them.
set(HOPGATE_CWSDPMI_DIR ${PROJECT_SOURCE_DIR}/../shared/toolchains/cwsdpmi CACHE PATH
    "Where CWSDPMI.EXE and its NOTICE.txt are")
if(NOT EXISTS ${HOPGATE_CWSDPMI_DIR}/CWSDPMI.EXE)
  message(FATAL_ERROR "No CWSDPMI.EXE in ${HOPGATE_CWSDPMI_DIR}: give its folder as HOPGATE_CWSDPMI_DIR")
endif()
# HOPGAT.EXE and HOPINST.EXE, stripped (cmake/dos_programs.cmake): each byte is read from the
# disk on every door run.
install(PROGRAMS ${HOPGATE_DOS_PROGRAMS} DESTINATION .)
install(PROGRAMS ${HOPGATE_CWSDPMI_DIR}/CWSDPMI.EXE DESTINATION .)

# name in the ZIP, source; the texts with @HOPGATE_VERSION@ get the version.
set(dos_texts
  README.TXT ${CMAKE_CURRENT_SOURCE_DIR}/dos/README.TXT
  DOOR.BAT ${CMAKE_CURRENT_SOURCE_DIR}/dos/DOOR.BAT
  RUNTIME.TXT ${CMAKE_CURRENT_SOURCE_DIR}/dos/RUNTIME.TXT
  COPYING.DJ ${CMAKE_CURRENT_SOURCE_DIR}/dos/COPYING.DJ
  LICENSE.TXT ${PROJECT_SOURCE_DIR}/LICENSE
  CWSDPMI.TXT ${HOPGATE_CWSDPMI_DIR}/NOTICE.txt)
set(texts)
while(dos_texts)
  list(POP_FRONT dos_texts name source)
  set(text ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${text}
                     COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DVERSION=${PROJECT_VERSION}
                             -DGCC_VERSION=${CMAKE_CXX_COMPILER_VERSION} -DTARGET=${text}
                             -P ${CMAKE_CURRENT_SOURCE_DIR}/text_file.cmake
                     DEPENDS ${source} ${CMAKE_CURRENT_SOURCE_DIR}/text_file.cmake
                     COMMENT "${name} for DOS")
  list(APPEND texts ${text})
endwhile()
add_custom_target(dos_texts ALL DEPENDS ${texts})
install(FILES ${texts} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME hopgate)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME hopgate-${PROJECT_VERSION}-dos)
# No folder of its own in the ZIP: its name would be no DOS name. The guide says where the
# files go.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
