# The Windows package: a ZIP with both programs, the README and the manual pages as plain text,
# each text with CR LF line ends, as Windows' own editors expect.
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
set(readme ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
add_custom_command(OUTPUT ${readme}
                   COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/README.md
                           -DTARGET=${readme} -P ${CMAKE_CURRENT_SOURCE_DIR}/text_file.cmake
                   DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_SOURCE_DIR}/text_file.cmake
                   COMMENT "README as text")
add_custom_target(windows_texts ALL DEPENDS ${texts} ${readme})
install(FILES ${texts} ${readme} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME hopgate)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME hopgate-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
