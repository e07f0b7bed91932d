/*
 * Translates errno values into the program's failure codes and, for the serial port, also into a
 * reason. Files and ports share one table, which a port's errno reaches only after a short table
 * of its own. posix_error hands the exception back for its caller to throw, while throw_port_error
 * throws it itself, with a reason where one is known.
 */
#include "host/posix/posix_error.h"

#include <cerrno>
#include <utility>

namespace hopgate {

IoFailure failure_from_errno(int errno_value, ErrnoContext context) {
  // Values not listed here leave by the default and go on to the table below, so EACCES on a port
  // is still PermissionDenied. ENOENT shows the difference: DeviceUnavailable for a port,
  // FileNotFound for a file.
  if (context == ErrnoContext::SerialPort) {
    switch (errno_value) {
      case ENOENT:
      case ENXIO:
      case ENODEV:
      case ENOTTY:
      case ENOTDIR:
      case EISDIR:
      case ELOOP:
        return IoFailure::DeviceUnavailable;
      case EIO:
        return IoFailure::DeviceIoError;
      case EINVAL:
        return IoFailure::IllegalFunctionCall;
      default:
        break;
    }
  }
  switch (errno_value) {
    case ENOENT:
      return IoFailure::FileNotFound;
    case ENOTDIR:
      return IoFailure::PathNotFound;
    case EISDIR:
    case ELOOP:
    case EBUSY:
    case ETXTBSY:
      return IoFailure::PathFileAccessError;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOLCK:  // no lock can be had here, as on a network share without a lock service
      return IoFailure::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return IoFailure::DiskFull;
    case ENAMETOOLONG:
      return IoFailure::BadFileName;
    case ENXIO:
    case ENODEV:
      return IoFailure::DeviceUnavailable;
    case EIO:
      return IoFailure::DiskMediaError;
    case EMFILE:
    case ENFILE:
      return IoFailure::TooManyFiles;
    default:
      return IoFailure::InternalError;
  }
}

IoError posix_error(int errno_value, ErrnoContext context, std::string subject) {
  return IoError(failure_from_errno(errno_value, context), std::move(subject));
}

std::optional<PortFault> port_fault_from_errno(int errno_value) {
  switch (errno_value) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:  // a device node without its driver or hardware
    case ENODEV:
      return PortFault::NoSuchDevice;
    case ELOOP:
      return PortFault::DanglingLink;
    case ENOTTY:
    case EISDIR:
      return PortFault::NotATerminal;
    case EBUSY:  // opened for exclusive use (TIOCEXCL) by another program
      return PortFault::InUse;
    case EIO:
      return PortFault::NoAnswer;
    default:
      return std::nullopt;
  }
}

void throw_port_error(int errno_value, std::string subject, std::optional<PortFault> fault) {
  const IoFailure failure = failure_from_errno(errno_value, ErrnoContext::SerialPort);
  // The caller's finding wins; errno is asked only when there is none. EINVAL without a finding
  // yields no reason and ends as a plain IoError with IllegalFunctionCall.
  if (!fault) fault = port_fault_from_errno(errno_value);
  if (fault) throw PortError(failure, std::move(subject), *fault);
  throw IoError(failure, std::move(subject));
}

}  // namespace hopgate
