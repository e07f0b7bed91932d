#pragma once

#include <optional>
#include <string>

#include "host/io_failure.h"
#include "host/port_error.h"

namespace hopgate {

// What was being done when errno was set: the same errno means another failure on a file
// than on the serial port.
enum class ErrnoContext { File, SerialPort };

// The one place where an errno becomes an IoFailure.
IoFailure failure_from_errno(int errno_value, ErrnoContext context);

// An IoError for `errno_value`, naming `subject`.
IoError posix_error(int errno_value, ErrnoContext context, std::string subject);

// What `errno_value` from a call on the serial port says of the port, where it says anything:
// ENOENT no such device, ELOOP a link that leads nowhere, ENOTTY not a terminal, EBUSY in use,
// EIO nothing answers, ... A caller that can look closer (at the name, at the open port)
// gives its own finding to throw_port_error.
std::optional<PortFault> port_fault_from_errno(int errno_value);

// Raises the failure of the serial port `subject` for `errno_value`: its code as
// ErrnoContext::SerialPort gives it, with `fault`, or else the one errno tells, as its reason
// (a PortError); a plain IoError when there is no reason to give.
[[noreturn]] void throw_port_error(int errno_value, std::string subject,
                                   std::optional<PortFault> fault = std::nullopt);

}  // namespace hopgate
