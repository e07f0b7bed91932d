#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/serial_port.h"

namespace hopgate {

// The device that a designation names on this host: COMn (any case, n from 1 to 255) is
// \\.\COMn, which reaches every port number; a designation that begins with \\.\ names a
// device directly (a virtual port such as one end of a com0com pair). Nothing for any other
// designation.
std::optional<std::string> serial_device_path(std::string_view designation);

// How long a write of `bytes` bytes at `speed` bits per second may take before the port
// counts as stuck, as on POSIX: ten bits a byte on an 8N1 line, and three seconds more.
// Given as the two parts of COMMTIMEOUTS' write limit: milliseconds per byte and in all.
struct WriteDeadline {
  unsigned long per_byte_ms;
  unsigned long constant_ms;
};
WriteDeadline write_deadline(long speed);

// Serial ports through the Win32 communications API. The line is set to the speed, 8N1, no
// CTS/DSR or XON/XOFF flow control, DSR not awaited, RTS not raised and DTR on, and output
// that was suspended is resumed. Writes are bounded by the port's write time-outs; closing
// flushes the output to the port.
class WindowsSerialPorts : public SerialPorts {
 public:
  std::unique_ptr<ByteSink> open(const SerialLine& line) override;
};

}  // namespace hopgate
