#pragma once

#include <memory>
#include <string>

#include "host/file_system.h"
#include "host/host_map.h"
#include "host/io_failure.h"

namespace hopgate {

// The line settings of one serial channel, as taken from a port settings text.
// Always 8 data bits, no parity, 1 stop bit, no flow control, carrier not waited for,
// request-to-send not raised.
struct SerialLine {
  std::string designation;  // the device designation without its closing colon: COM1, /dev/pts/7
  long speed = 0;           // bits per second
};

// Opens serial ports for writing.
class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Opens the port and sets the line. Raises IoError: DeviceUnavailable when the designation
  // names no port, IllegalFunctionCall for a speed the host cannot take, DeviceIoError when
  // the port reports a fault. Where the host can tell why, the failure is a PortError with its
  // PortFault (no such device, not a terminal, in use by another program, the far end has
  // hung up, ...), on the open and on every later write and the close. Closing the sink
  // drains output and does not hang up the call.
  virtual std::unique_ptr<ByteSink> open(const SerialLine& line) = 0;
  // The failure that open would raise because the designation names no port at all, given
  // without raising it, where the host can tell so at once from its own list of ports;
  // nothing when it cannot (open then tells). For a run that goes on without the port: a DOS
  // program's first raised exception sorts its whole unwinding table, which costs it more
  // than the rest of its run.
  virtual std::unique_ptr<IoError> absent_port(const SerialLine& /*line*/) { return nullptr; }
};

}  // namespace hopgate

namespace hopgate {

// The serial ports of this host, through the ports of `map`.
std::unique_ptr<SerialPorts> make_host_serial_ports(const HostMap& map);

}  // namespace hopgate
