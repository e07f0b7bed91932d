#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hopgate {

// One serial port as the door asked for it.
struct PortRequest {
  std::string designation;  // COM1 .. COM4, as the setup gives it (the failures name it)
  int number = 0;           // 1 .. 4
  long speed = 0;           // bits per second, from HOPGAT.DAT
};

// An open port, by whatever way it is driven. Every wait is bounded.
class PortDriver {
 public:
  // Gives the port back as it was found but for its speed; never lowers DTR.
  virtual ~PortDriver() = default;
  // Sends all of `bytes`, waiting for the port to take each within `deadline` (a BIOS tick
  // count, from dos_calls.h's bios_ticks; see write_deadline). Raises PortError
  // DeviceIoError TakesNothing when the port takes no byte in time.
  virtual void write(std::string_view bytes, std::uint32_t deadline) = 0;
  // Waits until the port has sent every byte, up to `deadline`; raises as write does.
  virtual void drain(std::uint32_t deadline) = 0;
};

// One way of driving serial ports: the UART directly, or a driver resident in DOS.
class PortDriverKind {
 public:
  virtual ~PortDriverKind() = default;
  // "UART", ..., for --check's line.
  virtual std::string_view name() const = 0;
  // Whether this way serves the port; looks without changing anything.
  virtual bool serves(const PortRequest& request) = 0;
  // Raises IoError IllegalFunctionCall unless the port can run at `request.speed` this way.
  virtual void check_speed(const PortRequest& request) = 0;
  // Opens the port this way and sets the line: the speed, 8 data bits, no parity, 1 stop
  // bit; the modem control lines as they were. Only called when serves gave true. Raises
  // IoError (a PortError where the fault is known).
  virtual std::unique_ptr<PortDriver> open(const PortRequest& request) = 0;
};

// The ways of driving the ports, the first to serve a port taking it.
std::vector<std::unique_ptr<PortDriverKind>> make_port_driver_kinds();

// The UART at the base the BIOS lists for the port (0040:0000h).
std::unique_ptr<PortDriverKind> make_uart_driver_kind();

// The tick count by which `bytes` bytes at `speed` bits per second must have gone: ten bits
// a byte on an 8N1 line, and three seconds more, from `now`, as the other hosts bound a write.
std::uint32_t write_deadline(std::uint32_t now, std::size_t bytes, long speed);

// Whether the tick count `now` is past `deadline`, across midnight (when the BIOS's count
// starts again from 0) too, as long as the two are less than half a day apart.
bool past_deadline(std::uint32_t now, std::uint32_t deadline);

}  // namespace hopgate
