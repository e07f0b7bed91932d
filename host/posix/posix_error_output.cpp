#include "host/posix/posix_error_output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace hopgate {

void PosixErrorOutput::show_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t count = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count < 0 && errno != EINTR) {
      return;  // a closed or full standard error: nobody to tell
    }
  }
}

}  // namespace hopgate
