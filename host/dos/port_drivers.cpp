// The ways the ports are driven, in the order they are tried.
#include "host/dos/port_driver.h"

namespace hopgate {

std::vector<std::unique_ptr<PortDriverKind>> make_port_driver_kinds() {
  std::vector<std::unique_ptr<PortDriverKind>> kinds;
  kinds.push_back(make_uart_driver_kind());
  return kinds;
}

}  // namespace hopgate
