#pragma once

#include <string>

#include "host/io_failure.h"

namespace hopgate {

// The one place where a DOS error code (int 21h, carry set, code in AX) becomes an IoFailure.
IoFailure failure_from_dos(unsigned error);

// An IoError for `error`, naming `subject`.
IoError dos_error(unsigned error, std::string subject);

}  // namespace hopgate
