#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "host/dos/port_driver.h"

namespace hopgate {

// The calls of a FOSSIL driver (interrupt 14h, revision 5) that a door's output needs;
// `port` is the driver's port number, 0 for COM1. What each does to DTR is said where it is
// called (fossil_port.cpp). Made with the real interrupt by make_fossil_driver_kind.
class FossilDriver {
 public:
  virtual ~FossilDriver() = default;
  // Function 04h, initialise: the highest function the driver has (BL) when it answers for
  // the port with 1954h in AX, nothing when no FOSSIL driver serves the port.
  virtual std::optional<int> initialise(int port) = 0;
  // Function 00h: the speed of `code` (as fossil_speed_code gives it) with 8N1.
  virtual void set_speed(int port, std::uint8_t code) = 0;
  // Function 19h, block write without waiting: gives how many of `bytes` the driver took.
  virtual std::size_t write_block(int port, std::string_view bytes) = 0;
  // Function 0Bh, transmit without waiting: whether the driver took `byte`.
  virtual bool transmit_no_wait(int port, char byte) = 0;
  // Function 03h, status: whether the driver's output buffer is empty.
  virtual bool output_empty(int port) = 0;
  // Function 09h: drops output not yet sent.
  virtual void purge_output(int port) = 0;
  // Function 05h, deinitialise.
  virtual void deinitialise(int port) = 0;
};

// The clock a write's deadline is kept by: the BIOS's tick count (dos::bios_ticks).
class TickClock {
 public:
  virtual ~TickClock() = default;
  // The tick count now: 18.2 a second, back to 0 at midnight.
  virtual std::uint32_t ticks() = 0;
  // Gives the rest of this time slice to other programs, between two tries of a wait.
  virtual void pause() = 0;
};

// Function 00h's code for `bits_per_second` with 8 data bits, no parity and 1 stop bit, or
// nothing for a speed that function 00h cannot set (it knows 300 to 38400 bit/s).
std::optional<std::uint8_t> fossil_speed_code(long bits_per_second);

// Ports through the FOSSIL driver that `driver` calls, first among the ways to a port. A port
// is served when the driver answers its initialisation. The speed is set where function 00h
// can take it; otherwise the driver keeps the speed it has. Writes wait for the driver to
// take each byte until their deadline, giving the time slice away between tries; a port
// given back after a failure has what the driver still holds dropped. DTR is never lowered.
std::unique_ptr<PortDriverKind> make_fossil_driver_kind(FossilDriver& driver, TickClock& clock);

// The same through interrupt 14h itself and the BIOS's ticks.
std::unique_ptr<PortDriverKind> make_fossil_driver_kind();

}  // namespace hopgate
