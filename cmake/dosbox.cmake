# The DOS build: its programs under their DOS names, and its test programs run in DOSBox.

# CWSDPMI.EXE, the DPMI host that a DJGPP program needs on plain DOS and in DOSBox: the
# runner puts it beside each test program, and the DOS package ships it. A folder given as
# HOPGATE_CWSDPMI_DIR is looked in first.
find_file(HOPGATE_CWSDPMI CWSDPMI.EXE
          PATHS ${HOPGATE_CWSDPMI_DIR} ${DJGPP_PREFIX}/cwsdpmi ${PROJECT_SOURCE_DIR}/../shared/toolchains/cwsdpmi
                ${PROJECT_SOURCE_DIR}/../../shared/toolchains/cwsdpmi
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          DOC "CWSDPMI.EXE, the DPMI host beside the DOS programs")
if(NOT HOPGATE_CWSDPMI)
  message(FATAL_ERROR "No CWSDPMI.EXE: set HOPGATE_CWSDPMI to the DPMI host's file")
endif()
# The DOS package takes the file and its notice from their folder (packaging/dos_zip.cmake):
# the one found here, unless one is given.
get_filename_component(cwsdpmi_folder ${HOPGATE_CWSDPMI} DIRECTORY)
set(HOPGATE_CWSDPMI_DIR ${cwsdpmi_folder} CACHE PATH "Where CWSDPMI.EXE and its NOTICE.txt are")

find_program(HOPGATE_DOSBOX dosbox DOC "DOSBox, which runs the DOS tests")
# Each test program is started through the runner: a fresh headless DOSBox, the test's working
# directory as drive D:, its errorlevel as the exit status.
if(NOT HOPGATE_DOSBOX)
  set(HOPGATE_DOSBOX dosbox)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/dosbox_run.in ${PROJECT_BINARY_DIR}/dosbox/run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/dosbox/run)
