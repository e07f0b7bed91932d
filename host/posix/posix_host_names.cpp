/*
 * Turns DOS-style file names and port designations into host paths as text, giving nothing for a
 * name that has none.
 */
#include "host/posix/posix_host_names.h"

#include <unistd.h>

#include <climits>

#include "host/io_failure.h"
#include "host/posix/dos_path.h"
#include "host/posix/posix_serial_port.h"

namespace hopgate {

std::optional<std::string> PosixHostNames::file_path(std::string_view dos_name) {
  std::string path;
  try {
    path = dos_path_as_found(dos_name);
  } catch (const IoError&) {
    return std::nullopt;  // no file name at all: there is no path to show
  }
  if (path.starts_with("/")) return path;
  char cwd[PATH_MAX];
  // The directory may be gone or its path too long; the relative path still serves.
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  const std::string directory = cwd;
  // In the root, "x" becomes "/x", not "//x".
  return directory == "/" ? "/" + path : directory + "/" + path;
}

std::optional<std::string> PosixHostNames::device_path(std::string_view designation) {
  return serial_device_path(designation);
}

}  // namespace hopgate
