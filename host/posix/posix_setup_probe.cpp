#include "host/posix/posix_setup_probe.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/posix/dos_path.h"
#include "host/posix/posix_error.h"
#include "host/posix/posix_serial_port.h"

namespace hopgate {

// termios names every speed it takes: the port itself is not asked.
void PosixSetupProbe::check_speed(long bits_per_second, std::string_view /*designation*/) {
  if (!speed_code(bits_per_second)) {
    throw IoError(IoFailure::IllegalFunctionCall, std::to_string(bits_per_second));
  }
}

void PosixSetupProbe::check_port(std::string_view designation) {
  const std::string name(designation);
  const std::optional<std::string> path = serial_device_path(designation);
  if (!path) throw IoError(IoFailure::DeviceUnavailable, name);
  // Opened as a run opens it, so that a permission the run lacks shows here too; without
  // waiting for carrier and without becoming the controlling terminal. Only tcgetattr
  // follows: the line's settings are read, never set.
  const int fd = ::open(path->c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw_open_failure(errno, *path, name);
  termios mode{};
  if (::tcgetattr(fd, &mode) == 0) {
    ::close(fd);
    return;
  }
  const int error = errno;
  // ENOTTY: a file or device that is no terminal. The reason is looked for while the port is
  // still open.
  try {
    throw_line_failure(error, fd, name);
  } catch (...) {
    ::close(fd);
    throw;
  }
}

void PosixSetupProbe::check_directory_writable(std::string_view dos_name) {
  const std::string name(dos_name);
  const std::string path = resolve_dos_path(dos_name, PathUse::Create);
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  // The user the door runs as, as the kernel will judge its creating a file there; a file
  // system mounted read-only answers EROFS.
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    throw posix_error(errno, ErrnoContext::File, name);
  }
}

}  // namespace hopgate
