#include "host/port_error.h"

#include <utility>

namespace hopgate {

std::string_view port_fault_text(PortFault fault) {
  switch (fault) {
    case PortFault::NotATerminal:
      return "not a terminal";
    case PortFault::NoSuchDevice:
      return "no such device";
    case PortFault::DanglingLink:
      return "a link that leads nowhere";
    case PortFault::InUse:
      return "in use by another program";
    case PortFault::HungUp:
      return "the far end has hung up";
    case PortFault::NoAnswer:
      return "nothing answers behind it";
    case PortFault::TakesNothing:
      return "the line took no output in time";
  }
  return "a fault of unknown kind";
}

PortError::PortError(IoFailure failure, std::string subject, PortFault fault)
    : IoError(failure, std::move(subject)), fault_(fault) {
  message_ = std::string(IoError::what()) + ": " + std::string(port_fault_text(fault_));
}

std::optional<PortFault> port_fault_of(const IoError& error) {
  if (const auto* port = dynamic_cast<const PortError*>(&error)) return port->fault();
  return std::nullopt;
}

}  // namespace hopgate
