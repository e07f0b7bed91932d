#include "host/posix/posix_error_lines.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace hopgate {

void PosixErrorLines::write_line(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t count = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;  // a closed or full standard error: nowhere left to tell
    rest.remove_prefix(static_cast<std::size_t>(count));
  }
}

}  // namespace hopgate
