#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/io_failure.h"

namespace hopgate {

// Why the serial port could not be had or used, as far as the host can tell. The host sets it
// where the failure happens; the failure lines show its text.
enum class PortFault : std::uint8_t {
  NotATerminal,  // a file, FIFO, socket, directory or device that is no serial line
  NoSuchDevice,  // nothing of that name (a pseudo-terminal is gone with its far end)
  DanglingLink,  // a symbolic link to nothing, or a loop of links
  InUse,         // another program holds the port for itself alone
  HungUp,        // the far end has hung up the line
  NoAnswer,      // the device is there, but nothing behind it answers
  TakesNothing,  // the line took no output before its deadline
};

// "not a terminal", "no such device", ... as the failure line ends.
std::string_view port_fault_text(PortFault fault);

// A failure of the serial port that tells why.
class PortError : public IoError {
 public:
  PortError(IoFailure failure, std::string subject, PortFault fault);
  PortFault fault() const noexcept { return fault_; }
  // "Device unavailable (68): COM99: no such device"
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  PortFault fault_;
  std::string message_;
};

// Why the port failed when `error` says so, else nothing.
std::optional<PortFault> port_fault_of(const IoError& error);

}  // namespace hopgate
