#include "host/posix/posix_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace hopgate {
namespace {

TEST(PosixErrorTest, EveryErrnoOfTheFileLayerHasItsCode) {
  struct Case {
    int errno_value;
    IoFailure failure;
  };
  const Case cases[] = {
      {ENOENT, IoFailure::FileNotFound},
      {ENOTDIR, IoFailure::PathNotFound},
      {EISDIR, IoFailure::PathFileAccessError},
      {ELOOP, IoFailure::PathFileAccessError},
      {EBUSY, IoFailure::PathFileAccessError},
      {ETXTBSY, IoFailure::PathFileAccessError},
      {EACCES, IoFailure::PermissionDenied},
      {EPERM, IoFailure::PermissionDenied},
      {EROFS, IoFailure::PermissionDenied},
      {ENOSPC, IoFailure::DiskFull},
      {EDQUOT, IoFailure::DiskFull},
      {EFBIG, IoFailure::DiskFull},
      {ENAMETOOLONG, IoFailure::BadFileName},
      {ENXIO, IoFailure::DeviceUnavailable},
      {ENODEV, IoFailure::DeviceUnavailable},
      {EIO, IoFailure::DiskMediaError},
      {EMFILE, IoFailure::TooManyFiles},
      {ENFILE, IoFailure::TooManyFiles},
      {EINVAL, IoFailure::InternalError},
      {ENOMEM, IoFailure::InternalError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_from_errno(c.errno_value, ErrnoContext::File), c.failure) << c.errno_value;
  }
}

TEST(PosixErrorTest, SerialPortErrnosAreDeviceFailures) {
  EXPECT_EQ(failure_from_errno(EIO, ErrnoContext::SerialPort), IoFailure::DeviceIoError);
  for (int e : {ENOENT, ENXIO, ENODEV, ENOTTY, EISDIR, ELOOP}) {
    EXPECT_EQ(failure_from_errno(e, ErrnoContext::SerialPort), IoFailure::DeviceUnavailable) << e;
  }
  EXPECT_EQ(failure_from_errno(EACCES, ErrnoContext::SerialPort), IoFailure::PermissionDenied);
}

TEST(PosixErrorTest, SerialPortErrnosTellWhyThePortFailed) {
  struct Case {
    int errno_value;
    std::optional<PortFault> fault;
  };
  const Case cases[] = {
      {ENOENT, PortFault::NoSuchDevice},
      {ENXIO, PortFault::NoSuchDevice},
      {ENODEV, PortFault::NoSuchDevice},
      {ENOTDIR, PortFault::NoSuchDevice},
      {ELOOP, PortFault::DanglingLink},
      {ENOTTY, PortFault::NotATerminal},
      {EISDIR, PortFault::NotATerminal},
      {EBUSY, PortFault::InUse},
      {EIO, PortFault::NoAnswer},
      {EACCES, std::nullopt},
      {EINVAL, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(port_fault_from_errno(c.errno_value), c.fault) << c.errno_value;
    try {
      throw_port_error(c.errno_value, "COM1");
    } catch (const IoError& error) {
      EXPECT_EQ(error.failure(), failure_from_errno(c.errno_value, ErrnoContext::SerialPort));
      EXPECT_EQ(port_fault_of(error), c.fault) << c.errno_value;
    }
  }
  // A closer look at the port overrides what errno alone says.
  try {
    throw_port_error(EIO, "COM1", PortFault::HungUp);
  } catch (const IoError& error) {
    EXPECT_STREQ(error.what(), "Device I/O error (57): COM1: the far end has hung up");
  }
}

TEST(PosixErrorTest, ErrorNamesTheFailureItsCodeAndTheFile) {
  EXPECT_STREQ(posix_error(ENOENT, ErrnoContext::File, "HOPGAT.DAT").what(),
               "File not found (53): HOPGAT.DAT");
}

}  // namespace
}  // namespace hopgate
