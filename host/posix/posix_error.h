#pragma once

#include <string>

#include "common/io_failure.h"

namespace hopgate {

// What was being done when errno was set: the same errno means another failure on a file
// than on the serial port.
enum class ErrnoContext { File, SerialPort };

// The one place where an errno becomes an IoFailure.
IoFailure failure_from_errno(int errno_value, ErrnoContext context);

// An IoError for `errno_value`, naming `subject`.
IoError posix_error(int errno_value, ErrnoContext context, std::string subject);

}  // namespace hopgate
