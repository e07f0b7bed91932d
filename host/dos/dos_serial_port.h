#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "host/dos/port_driver.h"
#include "host/serial_port.h"

namespace hopgate {

// The port number of a designation COM1 to COM4 (any case); nothing for any other.
std::optional<int> com_port_number(std::string_view designation);

// Serial ports COM1 to COM4, each driven by the first of `kinds` that serves it. A port the
// BIOS does not list, or where nothing answers, is "no such device". Output is held and sent
// in pieces of a line's worth, each bounded as write_deadline says; closing waits until the
// port has sent everything and leaves the call up.
class DosSerialPorts : public SerialPorts {
 public:
  explicit DosSerialPorts(std::vector<std::unique_ptr<PortDriverKind>> kinds)
      : kinds_(std::move(kinds)) {}
  std::unique_ptr<ByteSink> open(const SerialLine& line) override;
  // "No such device" for a designation that is no COM1 to COM4, and for a port that no way
  // serves (the BIOS does not list it, or nothing answers there).
  std::unique_ptr<IoError> absent_port(const SerialLine& line) override;

  // The way that serves the port of `designation`, or nullptr; raises as open does for a
  // designation that names no port.
  PortDriverKind* kind_for(std::string_view designation, long speed);

 private:
  // The first of the ways that serves `request`'s port, or nullptr.
  PortDriverKind* kind_serving(const PortRequest& request);

  std::vector<std::unique_ptr<PortDriverKind>> kinds_;
};

}  // namespace hopgate
