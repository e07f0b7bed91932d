# The end-to-end tests of the Windows programs. They need pseudo-terminals for the caller's
# line and the sysop's console, so they are a native Linux test program: a native build of
# the same tests (in native-tests/ of this build tree) that runs hopgat.exe and hopinst.exe of
# this build through Wine. CTest of this build runs its tests together with the Windows ones.
set(HOPGATE_NATIVE_TESTS ${PROJECT_BINARY_DIR}/native-tests)
find_program(HOPGATE_NATIVE_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
add_custom_target(native_end_to_end_tests ALL
  COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${HOPGATE_NATIVE_TESTS}
          -DCMAKE_CXX_COMPILER=${HOPGATE_NATIVE_CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
          -DHOPGATE_WINDOWS_PROGRAMS=${PROJECT_BINARY_DIR}
          -DHOPGATE_WINDOWS_ARCH=${HOPGATE_WINDOWS_ARCH}
  COMMAND ${CMAKE_COMMAND} --build ${HOPGATE_NATIVE_TESTS} --target windows_end_to_end_tests
          --parallel 4
  COMMENT "Building the native end-to-end tests of the Windows programs"
  VERBATIM)
add_dependencies(native_end_to_end_tests hopgat hopinst wine_prefix exit_status_stub windows_texts)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
             ${HOPGATE_NATIVE_TESTS}/tests/CTestTestfile.cmake)
