#pragma once

#include <optional>
#include <string>

#include "host/io_failure.h"
#include "host/port_error.h"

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

// What a Win32 error from a call on the serial port says of the port, where it says anything:
// ERROR_FILE_NOT_FOUND no such device, ERROR_ACCESS_DENIED in use by another program (a
// Windows port is had by one handle at a time), ERROR_INVALID_FUNCTION not a terminal, ...
std::optional<PortFault> port_fault_from_win32(unsigned long error);

// Raises the failure of the serial port `subject` for `error`: its code as
// Win32Context::SerialPort gives it, with `fault`, or else the one the error tells, as its
// reason (a PortError); a plain IoError when there is no reason to give.
[[noreturn]] void throw_port_error(unsigned long error, std::string subject,
                                   std::optional<PortFault> fault = std::nullopt);

// The same for GetLastError() of the call on the port that has just failed.
[[noreturn]] void throw_last_port_error(std::string subject);

}  // namespace hopgate
