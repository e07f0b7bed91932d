# The DOS build's tests: the core's unit tests (those that run on fakes) and the DOS host's
# own, as DOS programs. Each test program is one CTest test, run in a fresh DOSBox through
# the runner (cmake/dosbox.cmake); a DOSBox start costs about a second, so the cases are
# grouped into few programs. The working directory, drive D: in DOSBox, is the program's own
# directory under dosbox/, so that two programs running at once never share files.
function(hopgate_dos_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE hopgate_door hopgate_install hopgate_host hopgate_fixtures
                        GTest::gtest GTest::gtest_main)
  set(work ${PROJECT_BINARY_DIR}/dosbox/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES TIMEOUT 180)
endfunction()

hopgate_dos_test(common_tests
  common/binary_fields_test.cpp
  common/console_test.cpp
  common/item_rule_test.cpp
  common/number_text_test.cpp
  common/port_settings_test.cpp
  common/seq_file_test.cpp
  common/setup_files_test.cpp
  common/visible_text_test.cpp
)

hopgate_dos_test(door_tests
  door/caller_banner_test.cpp
  door/caller_record_test.cpp
  door/command_interpreter_test.cpp
  door/crash_report_test.cpp
  door/drop_file_test.cpp
  door/usage_log_test.cpp
)

hopgate_dos_test(host_tests
  host/dos_clock_test.cpp
  host/dos_error_test.cpp
  host/dos_file_lock_test.cpp
  host/dos_file_system_test.cpp
  host/dos_serial_port_test.cpp
  host/host_map_file_test.cpp
)
# COM1 a UART with nothing behind it; COM2 to COM4 not there.
set_tests_properties(host_tests PROPERTIES ENVIRONMENT DOSBOX_SERIAL1=dummy)

# Test builds of the two programs that end at a named step of a replacement
# (tests/support/dos_stop_at_step.cpp), as HOPGATS.EXE and HOPINSTS.EXE beside the programs:
# for the tests of what a run cut off there leaves and what the next run makes of it.
foreach(program hopgat hopinst)
  if(program STREQUAL hopgat)
    set(part door)
  else()
    set(part install)
  endif()
  add_executable(${program}_steps ${PROJECT_SOURCE_DIR}/${part}/main.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/dos_stop_at_step.cpp)
  target_link_libraries(${program}_steps PRIVATE hopgate_${part} hopgate_host)
  string(TOUPPER ${program} dos_name)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${dos_name}S.EXE
                     COMMAND ${CMAKE_STRIP} --strip-all -o ${PROJECT_BINARY_DIR}/${dos_name}S.EXE
                             $<TARGET_FILE:${program}_steps>
                     DEPENDS ${program}_steps)
  add_custom_target(${program}_steps_dos ALL DEPENDS ${PROJECT_BINARY_DIR}/${dos_name}S.EXE)
endforeach()
