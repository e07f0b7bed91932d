#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/serial_port.h"

namespace hopgate {

// The device node that a designation names on this host: COMn (any case) is the n-th serial
// port, /dev/ttyS{n-1}; a designation that begins with / is the path of a device itself
// (/dev/ttyUSB0, /dev/pts/7). Nothing for any other designation.
std::optional<std::string> serial_device_path(std::string_view designation);

// The termios code of a line speed in bits per second; nothing for a speed this host has no
// code for.
std::optional<speed_t> speed_code(long bits_per_second);

// Serial ports driven through termios. The line is set to the speed, 8N1, raw output,
// CLOCAL, no RTS/CTS or XON/XOFF flow control and no hang-up on close; RTS is lowered where
// the device has modem control. Closing drains the output within a deadline that the line
// speed sets and leaves DTR as it is, so the call stays up.
class PosixSerialPorts : public SerialPorts {
 public:
  std::unique_ptr<ByteSink> open(const SerialLine& line) override;
};

}  // namespace hopgate
