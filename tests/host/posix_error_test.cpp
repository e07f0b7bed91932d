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
  for (int e : {ENOENT, ENXIO, ENODEV, ENOTTY, EISDIR}) {
    EXPECT_EQ(failure_from_errno(e, ErrnoContext::SerialPort), IoFailure::DeviceUnavailable) << e;
  }
  EXPECT_EQ(failure_from_errno(EACCES, ErrnoContext::SerialPort), IoFailure::PermissionDenied);
}

TEST(PosixErrorTest, ErrorNamesTheFailureItsCodeAndTheFile) {
  EXPECT_STREQ(posix_error(ENOENT, ErrnoContext::File, "HOPGAT.DAT").what(),
               "File not found (53): HOPGAT.DAT");
}

}  // namespace
}  // namespace hopgate
