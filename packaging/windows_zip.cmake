# The Windows package, one ZIP for each architecture (hopgate-VERSION-windows-x86.zip,
# -x64.zip): both programs, the Windows sysop's guide, the full README and the manual pages
# as plain text, each text with CR LF line ends, as Windows' own editors expect.
install(TARGETS hopgat hopinst RUNTIME DESTINATION .)

find_program(HOPGATE_GROFF groff REQUIRED)
set(texts)
foreach(page hopgat hopinst)
  set(text ${CMAKE_CURRENT_BINARY_DIR}/${page}.txt)
  add_custom_command(OUTPUT ${text}
                     COMMAND ${CMAKE_COMMAND} -DGROFF=${HOPGATE_GROFF}
                             -DSOURCE=${PROJECT_SOURCE_DIR}/man/${page}.1 -DTARGET=${text}
                             -P ${CMAKE_CURRENT_SOURCE_DIR}/text_file.cmake
                     DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1
                             ${CMAKE_CURRENT_SOURCE_DIR}/text_file.cmake
                     COMMENT "Manual page ${page} as text")
  list(APPEND texts ${text})
endforeach()
# README.txt is the Windows sysop's guide; the full README goes beside it.
set(guide ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
add_custom_command(OUTPUT ${guide}
                   COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/README.txt
                           -DVERSION=${PROJECT_VERSION} -DTARGET=${guide}
                           -P ${CMAKE_CURRENT_SOURCE_DIR}/text_file.cmake
                   DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/README.txt
                           ${CMAKE_CURRENT_SOURCE_DIR}/text_file.cmake
                   COMMENT "The Windows guide as text")
set(readme ${CMAKE_CURRENT_BINARY_DIR}/README-full.txt)
add_custom_command(OUTPUT ${readme}
                   COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/README.md
                           -DTARGET=${readme} -P ${CMAKE_CURRENT_SOURCE_DIR}/text_file.cmake
                   DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_SOURCE_DIR}/text_file.cmake
                   COMMENT "README as text")
add_custom_target(windows_texts ALL DEPENDS ${texts} ${guide} ${readme})
install(FILES ${texts} ${guide} ${readme} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME hopgate)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME hopgate-${PROJECT_VERSION}-windows-${HOPGATE_WINDOWS_ARCH})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
