# The DOS build's tests: the core's unit tests (those that run on fakes) and the DOS host's
# own, as DOS programs. Each test program is one CTest test, run in a fresh DOSBox through
# the runner (cmake/dosbox.cmake); a DOSBox start costs about a second, so the cases are
# grouped into few programs. The working directory, drive D: in DOSBox, is the program's own
# directory under dosbox/, so that two programs running at once never share files.
# hopgate_dos_test(NAME SOURCES... [ARGS ARGUMENTS...]): ARGUMENTS go on the DOS command line.
function(hopgate_dos_test name)
  cmake_parse_arguments(PARSE_ARGV 1 test "" "" "ARGS")
  add_executable(${name} ${test_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE hopgate_door hopgate_install hopgate_host hopgate_fixtures
                        GTest::gtest GTest::gtest_main)
  set(work ${PROJECT_BINARY_DIR}/dosbox/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name} COMMAND ${name} ${test_ARGS} WORKING_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES TIMEOUT 180)
endfunction()

hopgate_dos_test(common_tests ${common_unit_tests})

hopgate_dos_test(door_tests
  door/caller_banner_test.cpp
  door/caller_record_test.cpp
  door/command_interpreter_test.cpp
  door/crash_report_test.cpp
  door/drop_file_test.cpp
  door/failure_line_test.cpp
  door/usage_log_test.cpp
)

hopgate_dos_test(host_tests
  host/dos_clock_test.cpp
  host/dos_error_test.cpp
  host/dos_file_lock_test.cpp
  host/dos_file_system_test.cpp
  host/dos_fossil_port_test.cpp
  host/dos_serial_port_test.cpp
  host/host_map_file_test.cpp
)
# COM1 a UART with nothing behind it; COM2 to COM4 not there.
set_tests_properties(host_tests PROPERTIES ENVIRONMENT DOSBOX_SERIAL1=dummy)

# hopgate_dos_test_build(TARGET PROGRAM LETTER SUPPORT_SOURCE): PROGRAM (hopgat or hopinst)
# linked with tests/support/SUPPORT_SOURCE, which gives its own definition of a seam, and
# stripped beside the programs as PROGRAM's DOS name with LETTER after it (HOPGATS.EXE).
function(hopgate_dos_test_build target program letter support_source)
  if(program STREQUAL hopgat)
    set(part door)
  else()
    set(part install)
  endif()
  add_executable(${target} ${PROJECT_SOURCE_DIR}/${part}/main.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/${support_source})
  target_link_libraries(${target} PRIVATE hopgate_${part} hopgate_host)
  string(TOUPPER ${program} dos_name)
  set(dos_file ${PROJECT_BINARY_DIR}/${dos_name}${letter}.EXE)
  add_custom_command(OUTPUT ${dos_file}
                     COMMAND ${CMAKE_STRIP} --strip-all -o ${dos_file} $<TARGET_FILE:${target}>
                     DEPENDS ${target})
  add_custom_target(${target}_dos ALL DEPENDS ${dos_file})
endfunction()

# Test builds of the two programs that end at a named step of a replacement, as HOPGATS.EXE
# and HOPINSTS.EXE: for the tests of what a run cut off there leaves and what the next run
# makes of it.
hopgate_dos_test_build(hopgat_steps hopgat S dos_stop_at_step.cpp)
hopgate_dos_test_build(hopinst_steps hopinst S dos_stop_at_step.cpp)

# The console with standard input from a file and standard output to one (as in
# HOPINST < ANSWERS.TXT): the keys given, and the screen's plain text checked by its output.
string(ASCII 26 control_z)
hopgate_dos_test(console_tests host/dos_console_test.cpp ARGS "<" KEYS.TXT)
file(WRITE ${PROJECT_BINARY_DIR}/dosbox/console_tests/KEYS.TXT
     "one\r\ntwo\nthree-long-line\r\n\r\nlast${control_z}after")
# The lines read are echoed on the screen, which is plain text in a file here.
set_tests_properties(console_tests PROPERTIES
  PASS_REGULAR_EXPRESSION "one\ntwo\nthree-\n\nlast\n.*plain\n.*PASSED  \\] 2 tests"
  FAIL_REGULAR_EXPRESSION "FAILED")

# A measuring build of each program, HOPGATM.EXE and HOPINSTM.EXE: the memory figures of a
# run, in MEMUSE.TXT.
hopgate_dos_test_build(hopgat_memory hopgat M dos_memory_report.cpp)
hopgate_dos_test_build(hopinst_memory hopinst M dos_memory_report.cpp)

# A test build of hopgat whose every try at the usage log's lock finds it held, HOPGATL.EXE:
# a run that waits out the lock's bound.
hopgate_dos_test_build(hopgat_lock_held hopgat L dos_lock_held.cpp)

# Ctrl+C and Ctrl+Break: an interrupt ends the program with errorlevel 2, at once or once a
# hold ends (tests/host/dos_break_program.cpp).
add_executable(dos_break_program host/dos_break_program.cpp)
target_link_libraries(dos_break_program PRIVATE hopgate_host)
add_test(NAME dos_break_held
         COMMAND sh -c "out=$(\"$0\" \"$1\" held); status=$?; echo \"$out\"; test $status -eq 2 && test \"$out\" = held"
                 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:dos_break_program>)
add_test(NAME dos_break_at_once
         COMMAND sh -c "out=$(\"$0\" \"$1\" at-once); status=$?; echo \"$out\"; test $status -eq 2 && test -z \"$out\""
                 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:dos_break_program>)
set_tests_properties(dos_break_held dos_break_at_once PROPERTIES TIMEOUT 180)
