// For a host whose drive letters are its own drives and COMn its own ports (Windows, DOS): no
// host map.
#include "host/host_map.h"
#include "host/io_failure.h"

namespace hopgate {

bool host_takes_map() { return false; }

std::string_view default_host_map_file() { return {}; }

HostMap load_host_map(const std::optional<std::string>& named) {
  if (named) throw IoError(IoFailure::IllegalFunctionCall, *named);
  return {};
}

}  // namespace hopgate
