#include "host/dos/dos_error.h"

#include <utility>

namespace hopgate {

IoFailure failure_from_dos(unsigned error) {
  switch (error) {
    case 0x02:  // file not found
      return IoFailure::FileNotFound;
    case 0x03:  // path not found
    case 0x0f:  // invalid drive
    case 0x35:  // network name not found
    case 0x43:  // network name not found (share)
      return IoFailure::PathNotFound;
    case 0x04:  // too many open files
    case 0x24:  // sharing buffer overflow
      return IoFailure::TooManyFiles;
    case 0x05:  // access denied
    case 0x13:  // write-protected disk
    case 0x41:  // network access denied
      return IoFailure::PermissionDenied;
    case 0x20:  // sharing violation
    case 0x21:  // lock violation
    case 0x50:  // file exists
    case 0x10:  // the current directory cannot be removed
      return IoFailure::PathFileAccessError;
    case 0x1c:  // printer out of paper
    case 0x27:  // disk full (DOS 4+)
    case 0x70:  // disk full (network)
      return IoFailure::DiskFull;
    case 0x7b:  // invalid name
    case 0x0d:  // invalid data
      return IoFailure::BadFileName;
    case 0x15:  // drive not ready
    case 0x14:  // unknown unit
    case 0x32:  // network request not supported
      return IoFailure::DeviceUnavailable;
    case 0x17:  // data error (CRC)
    case 0x19:  // seek error
    case 0x1a:  // unknown media type
    case 0x1b:  // sector not found
    case 0x1d:  // write fault
    case 0x1e:  // read fault
    case 0x1f:  // general failure
      return IoFailure::DiskMediaError;
    case 0x01:  // invalid function: the call is not there (no SHARE for locks, ...)
    case 0x0c:  // invalid access code
      return IoFailure::IllegalFunctionCall;
    default:
      return IoFailure::InternalError;
  }
}

IoError dos_error(unsigned error, std::string subject) {
  return IoError(failure_from_dos(error), std::move(subject));
}

}  // namespace hopgate
