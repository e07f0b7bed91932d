# The DOS programs under their own names, HOPGAT.EXE and HOPINST.EXE, stripped, beside the
# build tree's top. The linker's stub step writes its output's name in lower case, so the
# targets are hopgat.exe and hopinst.exe and these are stripped copies of them.
set(HOPGATE_DOS_PROGRAMS)
foreach(program hopgat hopinst)
  string(TOUPPER ${program} dos_name)
  set(dos_file ${PROJECT_BINARY_DIR}/${dos_name}.EXE)
  add_custom_command(OUTPUT ${dos_file}
                     COMMAND ${CMAKE_STRIP} --strip-all --remove-section=.comment
                             -o ${dos_file} $<TARGET_FILE:${program}>
                     DEPENDS ${program}
                     COMMENT "Stripping ${program} to ${dos_name}.EXE")
  list(APPEND HOPGATE_DOS_PROGRAMS ${dos_file})
endforeach()
add_custom_target(dos_programs ALL DEPENDS ${HOPGATE_DOS_PROGRAMS})

# Each library of the programs is compiled as one translation unit. A COFF object has no
# shared copies of inline and template code (no COMDAT), so each file would carry its own
# copy of every string member it uses, with its unwind data; one unit carries one. HOPINST.EXE,
# which then links the whole host library, serial ports included, grows a little; HOPGAT.EXE,
# read from the disk at every door run, shrinks by more.
set_target_properties(hopgate_common hopgate_host hopgate_door hopgate_install
                      PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
# Two files of the common library name the same constant for their own ends.
set_source_files_properties(${PROJECT_SOURCE_DIR}/common/item_rule.cpp DIRECTORY common
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
