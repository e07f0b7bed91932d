#include <fcntl.h>
#include <unistd.h>

#include "host/standard_streams.h"

namespace hopgate {

bool fill_closed_standard_streams() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (::fcntl(stream, F_GETFD) != -1) continue;
    const int null_device = ::open("NUL", O_RDWR);
    if (null_device < 0) return false;
    if (null_device != stream) {
      ::dup2(null_device, stream);
      ::close(null_device);
    }
  }
  return true;
}

}  // namespace hopgate
