#pragma once

#include <string>

#include "common/io_failure.h"

namespace hopgate {

// What was being done when GetLastError was set: the same code means another failure on a
// file than on the serial port.
enum class Win32Context { File, SerialPort };

// The one place where a Win32 error code becomes an IoFailure.
IoFailure failure_from_win32(unsigned long error, Win32Context context);

// An IoError for `error`, naming `subject`.
IoError windows_error(unsigned long error, Win32Context context, std::string subject);

// The same for GetLastError() of the call that has just failed.
IoError last_windows_error(Win32Context context, std::string subject);

}  // namespace hopgate
