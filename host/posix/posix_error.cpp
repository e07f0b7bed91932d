#include "host/posix/posix_error.h"

#include <cerrno>
#include <utility>

namespace hopgate {

IoFailure failure_from_errno(int errno_value, ErrnoContext context) {
  if (context == ErrnoContext::SerialPort) {
    switch (errno_value) {
      case ENOENT:
      case ENXIO:
      case ENODEV:
      case ENOTTY:
      case ENOTDIR:
      case EISDIR:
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

}  // namespace hopgate
