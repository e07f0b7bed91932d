#include "host/dos/fossil_port.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "host/io_failure.h"
#include "host/port_error.h"

namespace hopgate {
namespace {

// Function 00h's speeds by code (bits 7-5); the low bits 00011 ask for 8 data bits, no
// parity and 1 stop bit, which every driver must take.
constexpr std::array<long, 8> kCodeSpeeds = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
constexpr std::uint8_t kFossilEightNoneOne = 0x03;

// A driver whose highest function is below 19h has no block write: it is given a byte at a
// time (0Bh).
constexpr int kBlockWrite = 0x19;

class FossilPort : public PortDriver {
 public:
  FossilPort(FossilDriver& driver, TickClock& clock, int port, int highest_function,
             std::string designation)
      : driver_(driver),
        clock_(clock),
        port_(port),
        block_writes_(highest_function >= kBlockWrite),
        designation_(std::move(designation)) {}

  ~FossilPort() override {
    // Function 09h drops what the driver still holds after a failure, so that a stuck line
    // does not hand it to the board later. Neither it nor 05h touches DTR: in revision 5 only
    // 04h (which raises it) and 06h change DTR, and 06h is never called.
    if (!drained_) driver_.purge_output(port_);
    // Function 05h ends the door's use of the port; revision 5 says DTR is not affected by
    // it, so the caller's line stays up for the board after the door.
    driver_.deinitialise(port_);
  }
  FossilPort(const FossilPort&) = delete;
  FossilPort& operator=(const FossilPort&) = delete;

  // Functions 19h and 0Bh only hand bytes to the driver; neither touches DTR.
  void write(std::string_view bytes, std::uint32_t deadline) override {
    while (!bytes.empty()) {
      std::size_t taken = 0;
      if (block_writes_) {
        taken = driver_.write_block(port_, bytes);
      } else if (driver_.transmit_no_wait(port_, bytes.front())) {
        taken = 1;
      }
      if (taken > 0) {
        bytes.remove_prefix(std::min(taken, bytes.size()));
        continue;
      }
      wait_until(deadline);
    }
  }

  // Function 08h would wait for the output for as long as it takes, without a bound: the
  // status (03h, which changes nothing, DTR included) is asked instead.
  void drain(std::uint32_t deadline) override {
    while (!driver_.output_empty(port_)) wait_until(deadline);
    drained_ = true;
  }

 private:
  // Waits for the next clock tick, the time slice given away meanwhile, unless the deadline
  // has passed.
  void wait_until(std::uint32_t deadline) {
    const std::uint32_t tick = clock_.ticks();
    if (past_deadline(tick, deadline)) {
      throw PortError(IoFailure::DeviceIoError, designation_, PortFault::TakesNothing);
    }
    do {
      clock_.pause();
    } while (clock_.ticks() == tick);
  }

  FossilDriver& driver_;
  TickClock& clock_;
  int port_;
  bool block_writes_;
  std::string designation_;
  bool drained_ = false;
};

class FossilKind : public PortDriverKind {
 public:
  FossilKind(FossilDriver& driver, TickClock& clock) : driver_(driver), clock_(clock) {}

  std::string_view name() const override { return "FOSSIL driver (interrupt 14h)"; }

  // Revision 5 has no call that asks whether a port is served but the initialisation:
  // 04h raises DTR (a line that is up stays up) and keeps the speed; 05h then leaves DTR as
  // it is.
  bool serves(const PortRequest& request) override {
    const int port = request.number - 1;
    if (!driver_.initialise(port)) return false;
    driver_.deinitialise(port);
    return true;
  }

  // A speed function 00h cannot set is left as the driver has it, which is no failure.
  void check_speed(const PortRequest& request) override {
    if (request.speed <= 0) throw IoError(IoFailure::IllegalFunctionCall, request.designation);
  }

  std::unique_ptr<PortDriver> open(const PortRequest& request) override {
    check_speed(request);
    const int port = request.number - 1;
    // 04h once more, now to use the port: DTR raised, the speed kept.
    const std::optional<int> highest = driver_.initialise(port);
    if (!highest) {
      throw PortError(IoFailure::DeviceUnavailable, request.designation, PortFault::NoAnswer);
    }
    auto opened =
        std::make_unique<FossilPort>(driver_, clock_, port, *highest, request.designation);
    // Function 00h sets the speed and the framing only; DTR stays as it is. A driver whose
    // speed is locked (a modem kept at one speed) keeps its own.
    if (const std::optional<std::uint8_t> code = fossil_speed_code(request.speed)) {
      driver_.set_speed(port, *code);
    }
    return opened;
  }

 private:
  FossilDriver& driver_;
  TickClock& clock_;
};

}  // namespace

std::optional<std::uint8_t> fossil_speed_code(long bits_per_second) {
  for (std::size_t code = 0; code < kCodeSpeeds.size(); ++code) {
    if (kCodeSpeeds[code] == bits_per_second) {
      return static_cast<std::uint8_t>(code << 5 | kFossilEightNoneOne);
    }
  }
  return std::nullopt;
}

std::unique_ptr<PortDriverKind> make_fossil_driver_kind(FossilDriver& driver, TickClock& clock) {
  return std::make_unique<FossilKind>(driver, clock);
}

}  // namespace hopgate
