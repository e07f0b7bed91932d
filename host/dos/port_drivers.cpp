// The ways the ports are driven, in the order they are tried.
#include "host/dos/fossil_port.h"
#include "host/dos/port_driver.h"

namespace hopgate {

std::vector<std::unique_ptr<PortDriverKind>> make_port_driver_kinds() {
  std::vector<std::unique_ptr<PortDriverKind>> kinds;
  // A port that a FOSSIL driver serves is the driver's: a program that drove its UART would
  // send nothing, or fight the driver.
  kinds.push_back(make_fossil_driver_kind());
  kinds.push_back(make_uart_driver_kind());
  return kinds;
}

}  // namespace hopgate
