// The FOSSIL driver on interrupt 14h, called in real mode through DPMI, one call a function.
#include <dpmi.h>
#include <go32.h>
#include <sys/farptr.h>
#include <sys/movedata.h>

#include <algorithm>

#include "host/dos/dos_calls.h"
#include "host/dos/fossil_port.h"

namespace hopgate {
namespace {

constexpr int kFossilInterrupt = 0x14;
constexpr unsigned kSignature = 0x1954;

// Register values for a call of function `function` on port `port`.
__dpmi_regs fossil_registers(int function, int port) {
  __dpmi_regs regs{};
  regs.h.ah = static_cast<unsigned char>(function);
  regs.x.dx = static_cast<unsigned short>(port);
  return regs;
}

// Whether the handler of interrupt 14h carries a FOSSIL driver's signature: 1954h at its
// offset 6, as revision 5 drivers keep it. Reads memory only.
bool fossil_signature_present() {
  __dpmi_raddr vector{};
  __dpmi_get_real_mode_interrupt_vector(kFossilInterrupt, &vector);
  if (vector.segment == 0 && vector.offset16 == 0) return false;
  const unsigned long handler = vector.segment * 16UL + vector.offset16;
  return _farpeekw(_dos_ds, handler + 6) == kSignature;
}

class RealModeFossil : public FossilDriver {
 public:
  // Interrupt 14h function 04h: initialise the driver for the port; AX = 1954h when it
  // serves it, BL its highest function. BX = 0: no ^C flag is given. Only called where the
  // signature is there: without a FOSSIL the call reaches the BIOS, whose function 04h (the
  // PS/2's extended initialise) sets the line. So that even that would leave the line 8N1, the
  // registers are what it reads as such: AL = 0 no break, BH = 0 no parity, BL = 0 one stop
  // bit, CH = 3 eight data bits, CL = 5 2400 bit/s.
  std::optional<int> initialise(int port) override {
    if (!fossil_signature_present()) return std::nullopt;
    __dpmi_regs regs = fossil_registers(0x04, port);
    regs.x.bx = 0;
    regs.x.cx = 0x0305;
    __dpmi_int(kFossilInterrupt, &regs);
    if (regs.x.ax != kSignature) return std::nullopt;
    return regs.h.bl;
  }

  // Interrupt 14h function 00h: set speed and framing, AL = the code.
  void set_speed(int port, std::uint8_t code) override {
    __dpmi_regs regs = fossil_registers(0x00, port);
    regs.h.al = code;
    __dpmi_int(kFossilInterrupt, &regs);
  }

  // Interrupt 14h function 19h: write block, CX bytes at ES:DI (DJGPP's transfer buffer in
  // conventional memory); AX = the bytes taken.
  std::size_t write_block(int port, std::string_view bytes) override {
    const std::size_t room = _go32_info_block.size_of_transfer_buffer;
    const std::size_t size = std::min({bytes.size(), room, std::size_t{0xFFFF}});
    dosmemput(bytes.data(), size, __tb);
    __dpmi_regs regs = fossil_registers(0x19, port);
    regs.x.cx = static_cast<unsigned short>(size);
    regs.x.es = static_cast<unsigned short>(__tb >> 4);
    regs.x.di = static_cast<unsigned short>(__tb & 0x0F);
    __dpmi_int(kFossilInterrupt, &regs);
    return std::min<std::size_t>(regs.x.ax, size);
  }

  // Interrupt 14h function 0Bh: transmit without waiting, AL = the byte; AX = 1 when taken.
  bool transmit_no_wait(int port, char byte) override {
    __dpmi_regs regs = fossil_registers(0x0B, port);
    regs.h.al = static_cast<unsigned char>(byte);
    __dpmi_int(kFossilInterrupt, &regs);
    return regs.x.ax == 1;
  }

  // Interrupt 14h function 03h: status; AH bit 6 = output buffer empty.
  bool output_empty(int port) override {
    __dpmi_regs regs = fossil_registers(0x03, port);
    __dpmi_int(kFossilInterrupt, &regs);
    return (regs.h.ah & 0x40) != 0;
  }

  // Interrupt 14h function 09h: purge output buffer.
  void purge_output(int port) override {
    __dpmi_regs regs = fossil_registers(0x09, port);
    __dpmi_int(kFossilInterrupt, &regs);
  }

  // Interrupt 14h function 05h: deinitialise the driver for the port.
  void deinitialise(int port) override {
    __dpmi_regs regs = fossil_registers(0x05, port);
    __dpmi_int(kFossilInterrupt, &regs);
  }
};

class BiosTickClock : public TickClock {
 public:
  std::uint32_t ticks() override { return dos::bios_ticks(); }
  void pause() override { dos::give_time_slice(); }
};

// The kind with its own driver and clock.
class RealFossilKind : public PortDriverKind {
 public:
  RealFossilKind() : kind_(make_fossil_driver_kind(driver_, clock_)) {}
  std::string_view name() const override { return kind_->name(); }
  bool serves(const PortRequest& request) override { return kind_->serves(request); }
  void check_speed(const PortRequest& request) override { kind_->check_speed(request); }
  std::unique_ptr<PortDriver> open(const PortRequest& request) override {
    return kind_->open(request);
  }

 private:
  RealModeFossil driver_;
  BiosTickClock clock_;
  std::unique_ptr<PortDriverKind> kind_;
};

}  // namespace

std::unique_ptr<PortDriverKind> make_fossil_driver_kind() {
  return std::make_unique<RealFossilKind>();
}

}  // namespace hopgate
