#pragma once

#include <termios.h>

#include <chrono>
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

// How many bytes wait in the output queue of the port open on `fd`; -1 with errno set when
// the device cannot tell. The host asks the driver (TIOCOUTQ); a test can stand in a queue
// that never empties, which a pseudo-terminal cannot show.
using OutputQueueQuery = int (*)(int fd);
int driver_output_queue(int fd);

// Raises the failure of opening the port `name` at `path` with `errno_value`; where errno
// alone cannot tell why, the name is looked at (without opening it): ENOENT at a symbolic
// link is a link that leads nowhere, ENXIO at a FIFO or socket is no terminal.
[[noreturn]] void throw_open_failure(int errno_value, const std::string& path,
                                     const std::string& name);

// Raises the failure of a call on the port `name` open on `fd` with `errno_value`; an I/O
// error on a line that reports a hang-up (POLLHUP) is a far end that has hung up.
[[noreturn]] void throw_line_failure(int errno_value, int fd, const std::string& name);

// Beyond the time the bytes need at the line speed, how long the output may take to leave.
inline constexpr std::chrono::milliseconds kSerialGrace{3000};

// Serial ports driven through termios. The line is set to the speed, 8N1, raw output,
// CLOCAL, no RTS/CTS or XON/XOFF flow control and no hang-up on close; RTS is lowered where
// the device has modem control, and output that an earlier program suspended is resumed.
// From the first byte sent to the close, the port works to one deadline: the time the bytes
// need at the line speed (ten bits each) and `grace`. Writes do not block past it, the
// output queue is drained within it, and past it the send or the close fails with
// DeviceIoError (PortFault::TakesNothing), dropping what was not sent, so that the close does
// not wait either. The close leaves DTR as it is, so the call stays up.
class PosixSerialPorts : public SerialPorts {
 public:
  PosixSerialPorts() = default;
  PosixSerialPorts(OutputQueueQuery output_queue, std::chrono::milliseconds grace)
      : output_queue_(output_queue), grace_(grace) {}

  std::unique_ptr<ByteSink> open(const SerialLine& line) override;

 private:
  OutputQueueQuery output_queue_ = driver_output_queue;
  std::chrono::milliseconds grace_ = kSerialGrace;
};

}  // namespace hopgate
