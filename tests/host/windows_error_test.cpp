/*
 * Checks how Win32 error numbers become the program's own failures, the reasons given for a failed
 * port, and the text of the resulting errors. The context decides the meaning: the same number can
 * stand for one failure on a file and another on a serial port. For ports a second mapping adds a
 * fault that says why, and throw_port_error puts both into one exception.
 */
#include "host/windows/windows_error.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace hopgate {
namespace {

TEST(WindowsErrorTest, EveryWin32ErrorOfTheFileLayerHasItsCode) {
  struct Case {
    DWORD error;
    IoFailure failure;
  };
  // Several numbers may share one failure, so the original number cannot be recovered from it. The
  // last two rows give InternalError, for a bad parameter and for a lack of memory.
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, IoFailure::FileNotFound},
      {ERROR_PATH_NOT_FOUND, IoFailure::PathNotFound},
      {ERROR_INVALID_DRIVE, IoFailure::PathNotFound},
      {ERROR_BAD_NETPATH, IoFailure::PathNotFound},
      {ERROR_SHARING_VIOLATION, IoFailure::PathFileAccessError},
      {ERROR_LOCK_VIOLATION, IoFailure::PathFileAccessError},
      {ERROR_FILE_EXISTS, IoFailure::PathFileAccessError},
      {ERROR_ACCESS_DENIED, IoFailure::PermissionDenied},
      {ERROR_WRITE_PROTECT, IoFailure::PermissionDenied},
      {ERROR_DISK_FULL, IoFailure::DiskFull},
      {ERROR_HANDLE_DISK_FULL, IoFailure::DiskFull},
      {ERROR_FILE_TOO_LARGE, IoFailure::DiskFull},
      {ERROR_INVALID_NAME, IoFailure::BadFileName},
      {ERROR_FILENAME_EXCED_RANGE, IoFailure::BadFileName},
      {ERROR_NOT_READY, IoFailure::DeviceUnavailable},
      {ERROR_CRC, IoFailure::DiskMediaError},
      {ERROR_GEN_FAILURE, IoFailure::DiskMediaError},
      {ERROR_IO_DEVICE, IoFailure::DiskMediaError},
      {ERROR_TOO_MANY_OPEN_FILES, IoFailure::TooManyFiles},
      {ERROR_INVALID_PARAMETER, IoFailure::InternalError},
      {ERROR_NOT_ENOUGH_MEMORY, IoFailure::InternalError},
  };
  for (const Case& c : cases) {
    // The number is printed on a mismatch, because the failure alone would not tell which row is
    // wrong.
    EXPECT_EQ(failure_from_win32(c.error, Win32Context::File), c.failure) << c.error;
  }
}

TEST(WindowsErrorTest, SerialPortErrorsAreDeviceFailures) {
  // For a file the first two numbers would be FileNotFound and PathNotFound; for a port they mean
  // that there is no usable device.
  for (DWORD e : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_FUNCTION,
                  ERROR_INVALID_HANDLE, ERROR_DEV_NOT_EXIST}) {
    EXPECT_EQ(failure_from_win32(e, Win32Context::SerialPort), IoFailure::DeviceUnavailable) << e;
  }
  // ERROR_GEN_FAILURE and ERROR_IO_DEVICE count as DiskMediaError in the file context, so a port
  // error looked up there would wrongly blame a disk.
  for (DWORD e : {ERROR_GEN_FAILURE, ERROR_IO_DEVICE, ERROR_SEM_TIMEOUT, ERROR_OPERATION_ABORTED}) {
    EXPECT_EQ(failure_from_win32(e, Win32Context::SerialPort), IoFailure::DeviceIoError) << e;
  }
  // The same number is an InternalError for files.
  EXPECT_EQ(failure_from_win32(ERROR_INVALID_PARAMETER, Win32Context::SerialPort),
            IoFailure::IllegalFunctionCall);
  // A port that another program holds: as a file in use.
  EXPECT_EQ(failure_from_win32(ERROR_ACCESS_DENIED, Win32Context::SerialPort),
            IoFailure::PathFileAccessError);
}

TEST(WindowsErrorTest, SerialPortErrorsTellWhyThePortFailed) {
  struct Case {
    DWORD error;
    IoFailure failure;
    // Empty where the number does not tell the reason, as with ERROR_GEN_FAILURE, which still
    // gives DeviceIoError.
    std::optional<PortFault> fault;
  };
  // The fault is finer than the failure: ERROR_BAD_UNIT and ERROR_NOT_SUPPORTED are both
  // DeviceUnavailable, but one means NoSuchDevice and the other NotATerminal. Windows opens a
  // serial port for one holder at a time and answers a second open with ERROR_ACCESS_DENIED, hence
  // InUse there and not PermissionDenied as for a file.
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, IoFailure::DeviceUnavailable, PortFault::NoSuchDevice},
      {ERROR_PATH_NOT_FOUND, IoFailure::DeviceUnavailable, PortFault::NoSuchDevice},
      {ERROR_DEV_NOT_EXIST, IoFailure::DeviceUnavailable, PortFault::NoSuchDevice},
      {ERROR_BAD_UNIT, IoFailure::DeviceUnavailable, PortFault::NoSuchDevice},
      {ERROR_INVALID_FUNCTION, IoFailure::DeviceUnavailable, PortFault::NotATerminal},
      {ERROR_INVALID_HANDLE, IoFailure::DeviceUnavailable, PortFault::NotATerminal},
      {ERROR_NOT_SUPPORTED, IoFailure::DeviceUnavailable, PortFault::NotATerminal},
      {ERROR_ACCESS_DENIED, IoFailure::PathFileAccessError, PortFault::InUse},
      {ERROR_SHARING_VIOLATION, IoFailure::PathFileAccessError, PortFault::InUse},
      {ERROR_SEM_TIMEOUT, IoFailure::DeviceIoError, PortFault::TakesNothing},
      {ERROR_COUNTER_TIMEOUT, IoFailure::DeviceIoError, PortFault::TakesNothing},
      {ERROR_GEN_FAILURE, IoFailure::DeviceIoError, std::nullopt},
      {ERROR_INVALID_PARAMETER, IoFailure::IllegalFunctionCall, std::nullopt},
      {ERROR_NOT_ENOUGH_MEMORY, IoFailure::InternalError, std::nullopt},
  };
  for (const Case& c : cases) {
    // The fault is compared twice, straight from the mapping and, below, as read back from the
    // thrown error, so a fault lost on the way into the exception is noticed.
    EXPECT_EQ(port_fault_from_win32(c.error), c.fault) << c.error;
    try {
      throw_port_error(c.error, "COM1");
    } catch (const IoError& error) {
      EXPECT_EQ(error.failure(), c.failure) << c.error;
      EXPECT_EQ(port_fault_of(error), c.fault) << c.error;
    }
  }
  try {
    throw_port_error(ERROR_ACCESS_DENIED, "COM1");
  } catch (const IoError& error) {
    // The text is built from the failure's name, its code in brackets, the port and, last, the
    // words for the fault.
    EXPECT_STREQ(error.what(), "Path/File access error (75): COM1: in use by another program");
  }
}

TEST(WindowsErrorTest, ErrorNamesTheFailureItsCodeAndTheFile) {
  // The same layout without a fault: the text ends with the file's name.
  EXPECT_STREQ(windows_error(ERROR_FILE_NOT_FOUND, Win32Context::File, "HOPGAT.DAT").what(),
               "File not found (53): HOPGAT.DAT");
}

}  // namespace
}  // namespace hopgate
