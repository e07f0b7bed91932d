// DOS has no host map: drive letters are its own drives, COMn its own ports.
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
