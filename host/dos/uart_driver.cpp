// Serial ports driven straight through their 8250/16550 UART, at the I/O base the BIOS lists.
// The line is set to the speed and 8N1; the modem control register is never written, so DTR
// and RTS stay as the board left them, and CTS, DSR and carrier are not waited for. The
// interrupt enable and FIFO registers stay as found too: bytes are sent by polling.
#include <pc.h>

#include <cstdint>
#include <string>

#include "host/dos/dos_calls.h"
#include "host/dos/port_driver.h"
#include "host/io_failure.h"
#include "host/port_error.h"

namespace hopgate {
namespace {

// The UART's registers, from its base.
constexpr unsigned kData = 0;             // transmit holding (write); divisor low with DLAB
constexpr unsigned kInterruptEnable = 1;  // divisor high with DLAB
constexpr unsigned kLineControl = 3;
constexpr unsigned kLineStatus = 5;

constexpr unsigned char kDivisorLatch = 0x80;  // line control: DLAB
constexpr unsigned char kEightNoneOne = 0x03;
constexpr unsigned char kHoldingEmpty = 0x20;  // line status: THRE
constexpr unsigned char kAllSent = 0x40;       // line status: TEMT

// The UART's clock divided by 16: the speed at divisor 1.
constexpr long kTopSpeed = 115200;

// Reads one UART register (in al, dx).
unsigned char read_register(unsigned base, unsigned reg) {
  return inportb(static_cast<unsigned short>(base + reg));
}

// Writes one UART register (out dx, al).
void write_register(unsigned base, unsigned reg, unsigned char value) {
  outportb(static_cast<unsigned short>(base + reg), value);
}

// Whether a UART answers at `base`: its line control register gives back what was written
// (an empty I/O address reads FFh whatever is written). The register is put back as it was.
bool uart_answers(unsigned base) {
  const unsigned char before = read_register(base, kLineControl);
  bool answers = true;
  for (unsigned char trial : {static_cast<unsigned char>(0x1b), static_cast<unsigned char>(0x03)}) {
    write_register(base, kLineControl, trial);
    if (read_register(base, kLineControl) != trial) answers = false;
  }
  write_register(base, kLineControl, before);
  return answers;
}

class UartPort : public PortDriver {
 public:
  UartPort(unsigned base, std::string designation)
      : base_(base), designation_(std::move(designation)) {}

  void write(std::string_view bytes, std::uint32_t deadline) override {
    for (char c : bytes) {
      wait_for(kHoldingEmpty, deadline);
      write_register(base_, kData, static_cast<unsigned char>(c));
    }
  }

  void drain(std::uint32_t deadline) override { wait_for(kAllSent, deadline); }

 private:
  void wait_for(unsigned char status, std::uint32_t deadline) {
    while ((read_register(base_, kLineStatus) & status) == 0) {
      if (past_deadline(dos::bios_ticks(), deadline)) {
        throw PortError(IoFailure::DeviceIoError, designation_, PortFault::TakesNothing);
      }
    }
  }

  unsigned base_;
  std::string designation_;
};

class UartKind : public PortDriverKind {
 public:
  std::string_view name() const override { return "UART"; }

  bool serves(const PortRequest& request) override {
    const unsigned base = dos::bios_com_base(request.number);
    return base != 0 && uart_answers(base);
  }

  void check_speed(const PortRequest& request) override {
    if (request.speed <= 0 || request.speed > kTopSpeed || kTopSpeed % request.speed != 0) {
      throw IoError(IoFailure::IllegalFunctionCall, std::to_string(request.speed));
    }
  }

  std::unique_ptr<PortDriver> open(const PortRequest& request) override {
    check_speed(request);
    const unsigned base = dos::bios_com_base(request.number);
    const auto divisor = static_cast<unsigned>(kTopSpeed / request.speed);
    write_register(base, kLineControl, kDivisorLatch);
    write_register(base, kData, static_cast<unsigned char>(divisor & 0xff));
    write_register(base, kInterruptEnable, static_cast<unsigned char>(divisor >> 8));
    write_register(base, kLineControl, kEightNoneOne);
    return std::make_unique<UartPort>(base, request.designation);
  }
};

}  // namespace

std::unique_ptr<PortDriverKind> make_uart_driver_kind() { return std::make_unique<UartKind>(); }

std::uint32_t write_deadline(std::uint32_t now, std::size_t bytes, long speed) {
  // 18.2 ticks a second (1193182 / 65536): the bits' time in ticks, rounded up, and 55 ticks.
  const long long bits = static_cast<long long>(bytes) * 10;
  const long long ticks = (bits * 1193182LL + speed * 65536LL - 1) / (speed * 65536LL);
  return now + static_cast<std::uint32_t>(ticks) + 55;
}

bool past_deadline(std::uint32_t now, std::uint32_t deadline) {
  constexpr std::uint32_t kTicksPerDay = 0x1800b0;
  // Past midnight the count is small again while the deadline may still be above a day.
  if (deadline >= kTicksPerDay && now < kTicksPerDay / 2) now += kTicksPerDay;
  return now > deadline;
}

}  // namespace hopgate
