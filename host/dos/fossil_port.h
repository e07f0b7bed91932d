#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "host/serial_port.h"

namespace hopgate {

// The calls of a FOSSIL driver (interrupt 14h, revision 5) that a door's output needs, for
// one port: `port` is the driver's port number, 0 for COM1. What each does to DTR is said
// where it is called (fossil_port.cpp). Implemented with the real interrupt by fossil_calls.h.
class FossilDriver {
 public:
  virtual ~FossilDriver() = default;
  // Function 04h, initialise: gives the highest function the driver has when it answers for
  // the port with the signature 1954h, nothing when no FOSSIL driver serves the port.
  virtual std::optional<int> initialise(int port) = 0;
  // Function 00h: the speed of `code` (bits 7-5 as fossil_speed_code gives them) with 8N1.
  virtual void set_speed(int port, std::uint8_t code) = 0;
  // Function 19h, block write without waiting: gives how many of `bytes` the driver took.
  virtual std::size_t write_block(int port, std::string_view bytes) = 0;
  // Function 0Bh, transmit without waiting: whether the driver took `byte`.
  virtual bool transmit_no_wait(int port, char byte) = 0;
  // Function 03h, status: whether the driver's output buffer is empty.
  virtual bool output_empty(int port) = 0;
  // Function 1Bh, driver information: the speed code of the line as the driver runs it, or
  // nothing when the driver gives no answer.
  virtual std::optional<std::uint8_t> line_speed_code(int port) = 0;
  // Function 09h: drops output not yet sent.
  virtual void purge_output(int port) = 0;
  // Function 05h, deinitialise.
  virtual void deinitialise(int port) = 0;
};

// The clock a write's bound is kept by: the BIOS's timer ticks, about 18.2 a second.
class TickClock {
 public:
  virtual ~TickClock() = default;
  // Ticks since some fixed moment, counting on past midnight.
  virtual std::uint32_t ticks() = 0;
  // Gives the rest of this time slice to other programs, between two tries of a wait.
  virtual void pause() = 0;
};

// Function 00h's code for `bits_per_second` with 8 data bits, no parity and 1 stop bit, or
// nothing for a speed that function 00h cannot set (it knows 300 to 38400 bit/s).
std::optional<std::uint8_t> fossil_speed_code(long bits_per_second);

// The bits per second of a function 00h code (its bits 7-5).
long fossil_code_speed(std::uint8_t code);

// BIOS timer ticks, rounded up, for `milliseconds` (18.2065 ticks a second), and one more,
// since the tick the wait starts in may be nearly over.
std::uint32_t ticks_for(long long milliseconds);

// How long the writes may take beyond the time their bytes need at the line's speed, as on
// the other hosts.
inline constexpr long long kFossilWriteGraceMs = 3000;

// Opens `line` through the FOSSIL driver that serves port `port` (0 for COM1), or gives
// nullptr, having changed nothing, when none serves it. The speed is set where function 00h
// can take the line's speed; otherwise the driver keeps the speed it has. Writes are held
// until close, which sends them; every write is bounded as on the UART: the bytes' time at
// the line's speed and kFossilWriteGraceMs, else a PortError TakesNothing ("the line took no
// output in time"). Closing waits, within the same bound, until the driver has sent
// everything, and gives the port back without lowering DTR.
std::unique_ptr<ByteSink> open_fossil_port(const SerialLine& line, int port, FossilDriver& driver,
                                           TickClock& clock);

}  // namespace hopgate
