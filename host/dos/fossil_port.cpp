#include "host/dos/fossil_port.h"

#include <algorithm>
#include <array>
#include <utility>

#include "host/port_error.h"

namespace hopgate {
namespace {

// Function 00h's speeds by code (bits 7-5); the low bits 00011 ask for 8 data bits, no
// parity and 1 stop bit, which every driver must take.
constexpr std::array<long, 8> kCodeSpeeds = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
constexpr std::uint8_t kEightNoneOne = 0x03;

// The drivers' functions that a door's output may use, by number.
constexpr int kBlockWrite = 0x19;
constexpr int kDriverInfo = 0x1B;

// The bytes of one call wait here until close, or until this many are pending.
constexpr std::size_t kPendingLimit = 4096;

class FossilSink : public ByteSink {
 public:
  FossilSink(FossilDriver& driver, TickClock& clock, int port, int highest_function,
             long bound_speed, std::string name)
      : driver_(driver),
        clock_(clock),
        port_(port),
        highest_function_(highest_function),
        bound_speed_(bound_speed),
        name_(std::move(name)) {}
  ~FossilSink() override {
    if (open_) abandon();
  }
  FossilSink(const FossilSink&) = delete;
  FossilSink& operator=(const FossilSink&) = delete;

  void write(std::string_view bytes) override {
    pending_ += bytes;
    if (pending_.size() >= kPendingLimit) send_pending();
  }

  void close() override {
    try {
      send_pending();
      drain();
    } catch (...) {
      abandon();
      throw;
    }
    open_ = false;
    // Function 05h ends the door's use of the port. Revision 5 says DTR is not affected by
    // it: the caller's line stays up for the board after the door. (Function 06h, the one
    // that lowers DTR, is never called.)
    driver_.deinitialise(port_);
  }

 private:
  // The deadline moves on by the time the bytes need, ten bits each on an 8N1 line; it
  // starts with the first bytes, a grace period from then.
  void extend_deadline(std::size_t bytes) {
    const long long needed = static_cast<long long>(bytes) * 10 * 1000 / bound_speed_;
    if (!started_) {
      started_ = true;
      deadline_ = clock_.ticks() + ticks_for(kFossilWriteGraceMs);
    }
    deadline_ += ticks_for(needed) - 1;  // one tick of rounding is enough for the whole run
  }

  bool deadline_passed() { return static_cast<std::int32_t>(clock_.ticks() - deadline_) >= 0; }

  // Hands every pending byte to the driver, waiting for room until the deadline at most.
  void send_pending() {
    extend_deadline(pending_.size());
    std::string_view rest = pending_;
    while (!rest.empty()) {
      std::size_t taken = 0;
      if (highest_function_ >= kBlockWrite) {
        taken = driver_.write_block(port_, rest);
      } else if (driver_.transmit_no_wait(port_, rest.front())) {
        taken = 1;
      }
      if (taken > 0) {
        rest.remove_prefix(std::min(taken, rest.size()));
        continue;
      }
      if (deadline_passed()) {
        throw PortError(IoFailure::DeviceIoError, name_, PortFault::TakesNothing);
      }
      clock_.pause();
    }
    pending_.clear();
  }

  // Waits until the driver has sent all it took. Function 08h would wait as long as that
  // takes, with no bound, so the status is asked instead.
  void drain() {
    if (!started_) extend_deadline(0);
    while (!driver_.output_empty(port_)) {
      if (deadline_passed()) {
        throw PortError(IoFailure::DeviceIoError, name_, PortFault::TakesNothing);
      }
      clock_.pause();
    }
  }

  // Gives the port back on a path that is already failing. Function 09h drops what the
  // driver still holds, so that a stuck line does not send it to the board's next caller
  // later; like 05h it leaves DTR as it is (in revision 5 only 04h and 06h change DTR).
  void abandon() {
    open_ = false;
    driver_.purge_output(port_);
    driver_.deinitialise(port_);
  }

  FossilDriver& driver_;
  TickClock& clock_;
  int port_;
  int highest_function_;
  long bound_speed_;
  std::string name_;
  std::string pending_;
  bool open_ = true;
  bool started_ = false;
  std::uint32_t deadline_ = 0;
};

}  // namespace

std::optional<std::uint8_t> fossil_speed_code(long bits_per_second) {
  for (std::size_t code = 0; code < kCodeSpeeds.size(); ++code) {
    if (kCodeSpeeds[code] == bits_per_second) {
      return static_cast<std::uint8_t>(code << 5 | kEightNoneOne);
    }
  }
  return std::nullopt;
}

long fossil_code_speed(std::uint8_t code) { return kCodeSpeeds[code >> 5]; }

std::uint32_t ticks_for(long long milliseconds) {
  // 1193180 / 65536 ticks a second: 10000 ticks take 549254 ms.
  const long long ticks = (milliseconds * 10000 + 549253) / 549254;
  return static_cast<std::uint32_t>(ticks) + 1;
}

std::unique_ptr<ByteSink> open_fossil_port(const SerialLine& line, int port, FossilDriver& driver,
                                           TickClock& clock) {
  if (line.speed <= 0) throw IoError(IoFailure::IllegalFunctionCall, line.designation);
  // Function 04h raises DTR (a line that is up stays up) and keeps the speed; a driver that
  // does not serve the port passes the call on, and the signature is not given.
  const std::optional<int> highest = driver.initialise(port);
  if (!highest) return nullptr;
  long bound_speed = line.speed;
  if (const std::optional<std::uint8_t> code = fossil_speed_code(line.speed)) {
    // Function 00h changes the speed and the framing only; DTR stays as it is. A driver
    // whose speed is locked (as for a modem kept at one speed) ignores it.
    driver.set_speed(port, *code);
  }
  // The bound is reckoned at the speed the driver runs the line at, when it says so and that
  // is slower: a locked or kept speed, or one that function 00h could not set.
  if (*highest >= kDriverInfo) {
    if (const std::optional<std::uint8_t> running = driver.line_speed_code(port)) {
      bound_speed = std::min(bound_speed, fossil_code_speed(*running));
    }
  }
  return std::make_unique<FossilSink>(driver, clock, port, *highest, bound_speed, line.designation);
}

}  // namespace hopgate
