/*
 * Turns Win32 error codes into the exceptions the host interface promises. Every path goes through
 * failure_from_win32, which picks the IoFailure by code and context; the functions below it add
 * the subject and, for a port, a PortFault as the reason. The forms that take no code read
 * GetLastError themselves, so they must be called before another API call can overwrite it.
 */
#include "host/windows/windows_error.h"

#include <windows.h>

#include <utility>

namespace hopgate {

IoFailure failure_from_win32(unsigned long error, Win32Context context) {
  // Only codes that mean something else on a port are settled here; the rest drop to the general
  // table. ERROR_ACCESS_DENIED on a port gives PathFileAccessError but on a file PermissionDenied,
  // while ERROR_SHARING_VIOLATION gives PathFileAccessError for both.
  if (context == Win32Context::SerialPort) {
    switch (error) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_BAD_UNIT:
      case ERROR_DEV_NOT_EXIST:
      case ERROR_INVALID_FUNCTION:  // the name is a file or device that is no serial port
      case ERROR_INVALID_HANDLE:
      case ERROR_NOT_SUPPORTED:
        return IoFailure::DeviceUnavailable;
      case ERROR_GEN_FAILURE:
      case ERROR_IO_DEVICE:
      case ERROR_NOT_READY:
      case ERROR_WRITE_FAULT:
      case ERROR_OPERATION_ABORTED:
      case ERROR_SEM_TIMEOUT:
      case ERROR_COUNTER_TIMEOUT:
        return IoFailure::DeviceIoError;
      case ERROR_INVALID_PARAMETER:  // a line setting the driver refuses
        return IoFailure::IllegalFunctionCall;
      case ERROR_ACCESS_DENIED:  // another program has the port open: as a file in use
        return IoFailure::PathFileAccessError;
      default:
        break;
    }
  }
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return IoFailure::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return IoFailure::PathNotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIRECTORY:
    case ERROR_CANT_ACCESS_FILE:
      return IoFailure::PathFileAccessError;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
      return IoFailure::PermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return IoFailure::DiskFull;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_NO_UNICODE_TRANSLATION:
      return IoFailure::BadFileName;
    case ERROR_NOT_READY:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return IoFailure::DeviceUnavailable;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return IoFailure::DiskMediaError;
    case ERROR_TOO_MANY_OPEN_FILES:
      return IoFailure::TooManyFiles;
    // A code in neither table still yields a failure, so a caller can throw the result without
    // checking it.
    default:
      return IoFailure::InternalError;
  }
}

IoError windows_error(unsigned long error, Win32Context context, std::string subject) {
  return IoError(failure_from_win32(error, context), std::move(subject));
}

IoError last_windows_error(Win32Context context, std::string subject) {
  return windows_error(::GetLastError(), context, std::move(subject));
}

// Answers apart from the failure code, since one IoFailure covers several reasons:
// ERROR_FILE_NOT_FOUND and ERROR_INVALID_HANDLE are both DeviceUnavailable on a port, yet the
// first is NoSuchDevice and the second NotATerminal.
std::optional<PortFault> port_fault_from_win32(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return PortFault::NoSuchDevice;
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_SUPPORTED:
      return PortFault::NotATerminal;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return PortFault::InUse;
    case ERROR_SEM_TIMEOUT:  // the write time-out passed
    case ERROR_COUNTER_TIMEOUT:
      return PortFault::TakesNothing;
    default:
      return std::nullopt;
  }
}

void throw_port_error(unsigned long error, std::string subject, std::optional<PortFault> fault) {
  const IoFailure failure = failure_from_win32(error, Win32Context::SerialPort);
  // A fault the caller passes wins over the one read from the code. Without one, ERROR_SEM_TIMEOUT
  // becomes a PortError of DeviceIoError with TakesNothing, while ERROR_GEN_FAILURE, which tells
  // no reason, becomes a plain IoError of DeviceIoError.
  if (!fault) fault = port_fault_from_win32(error);
  if (fault) throw PortError(failure, std::move(subject), *fault);
  throw IoError(failure, std::move(subject));
}

void throw_last_port_error(std::string subject) {
  throw_port_error(::GetLastError(), std::move(subject));
}

}  // namespace hopgate
