// DOS's error codes as the failures the programs report.
#include "host/dos/dos_error.h"

#include <gtest/gtest.h>

#include <string>

namespace hopgate {
namespace {

TEST(DosErrorTest, EveryDosErrorOfTheFileLayerHasItsCode) {
  const struct {
    unsigned error;
    IoFailure failure;
  } cases[] = {
      {0x01, IoFailure::IllegalFunctionCall},  // invalid function (no SHARE for a lock)
      {0x02, IoFailure::FileNotFound},
      {0x03, IoFailure::PathNotFound},
      {0x0f, IoFailure::PathNotFound},  // invalid drive
      {0x04, IoFailure::TooManyFiles},
      {0x05, IoFailure::PermissionDenied},
      {0x13, IoFailure::PermissionDenied},     // write-protected disk
      {0x20, IoFailure::PathFileAccessError},  // sharing violation
      {0x21, IoFailure::PathFileAccessError},  // lock violation
      {0x50, IoFailure::PathFileAccessError},  // file exists
      {0x27, IoFailure::DiskFull},
      {0x15, IoFailure::DeviceUnavailable},
      {0x1f, IoFailure::DiskMediaError},  // general failure
      {0x1e, IoFailure::DiskMediaError},  // read fault
      {0x7b, IoFailure::BadFileName},
      {0x9999, IoFailure::InternalError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_from_dos(c.error), c.failure) << "DOS error " << c.error;
  }
}

TEST(DosErrorTest, ErrorNamesTheFailureItsCodeAndTheFile) {
  const IoError error = dos_error(0x03, "C:\\PCB\\PCBOARD.DAT");
  EXPECT_STREQ(error.what(), "Path not found (76): C:\\PCB\\PCBOARD.DAT");
  EXPECT_EQ(error.subject(), "C:\\PCB\\PCBOARD.DAT");
}

}  // namespace
}  // namespace hopgate
