# Writes TARGET as a Windows text file (CR LF line ends): the manual page SOURCE formatted
# as plain text by GROFF, or SOURCE itself when no GROFF is given, with @HOPGATE_VERSION@
# replaced by VERSION when that is given (and @HOPGATE_GCC_VERSION@ by GCC_VERSION). Run with
# cmake -P.
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u ${SOURCE}
                  OUTPUT_VARIABLE text RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "groff could not format ${SOURCE}")
  endif()
else()
  file(READ ${SOURCE} text)
endif()
if(VERSION)
  string(REPLACE "@HOPGATE_VERSION@" "${VERSION}" text "${text}")
endif()
if(GCC_VERSION)
  string(REPLACE "@HOPGATE_GCC_VERSION@" "${GCC_VERSION}" text "${text}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TARGET} "${text}")
