#include "host/dos/fossil_calls.h"

#include <dpmi.h>
#include <go32.h>
#include <sys/farptr.h>
#include <sys/movedata.h>

#include <algorithm>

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

// The real-mode address of DJGPP's transfer buffer, as ES:DI.
void point_at_transfer_buffer(__dpmi_regs& regs) {
  regs.x.es = static_cast<unsigned short>(__tb >> 4);
  regs.x.di = static_cast<unsigned short>(__tb & 0x0F);
}

}  // namespace

bool fossil_signature_present() {
  __dpmi_raddr vector{};
  __dpmi_get_real_mode_interrupt_vector(kFossilInterrupt, &vector);
  if (vector.segment == 0 && vector.offset16 == 0) return false;
  const unsigned long handler = vector.segment * 16UL + vector.offset16;
  return _farpeekw(_dos_ds, handler + 6) == kSignature;
}

// Interrupt 14h function 04h: initialise the driver for the port; AX = 1954h when it serves
// it, BL its highest function (BX = 0: no ^C flag is given). The other registers are those
// of a PS/2 BIOS's extended initialise asking for 8N1 with no break, in case the call
// reaches a BIOS after all: AL = 0 no break, BH = 0 no parity, BL = 0 one stop bit, CH = 3
// eight data bits, CL = 5 2400 bit/s (the UART's speed is set again by its own driver).
std::optional<int> RealModeFossil::initialise(int port) {
  if (!fossil_signature_present()) return std::nullopt;
  __dpmi_regs regs = fossil_registers(0x04, port);
  regs.x.bx = 0;
  regs.x.cx = 0x0305;
  __dpmi_int(kFossilInterrupt, &regs);
  if (regs.x.ax != kSignature) return std::nullopt;
  return regs.h.bl;
}

// Interrupt 14h function 00h: set speed and framing, AL = the code.
void RealModeFossil::set_speed(int port, std::uint8_t code) {
  __dpmi_regs regs = fossil_registers(0x00, port);
  regs.h.al = code;
  __dpmi_int(kFossilInterrupt, &regs);
}

// Interrupt 14h function 19h: write block, CX bytes at ES:DI; AX = the bytes taken.
std::size_t RealModeFossil::write_block(int port, std::string_view bytes) {
  const std::size_t room = _go32_info_block.size_of_transfer_buffer;
  const std::size_t size = std::min({bytes.size(), room, std::size_t{0xFFFF}});
  dosmemput(bytes.data(), size, __tb);
  __dpmi_regs regs = fossil_registers(0x19, port);
  regs.x.cx = static_cast<unsigned short>(size);
  point_at_transfer_buffer(regs);
  __dpmi_int(kFossilInterrupt, &regs);
  return std::min<std::size_t>(regs.x.ax, size);
}

// Interrupt 14h function 0Bh: transmit without waiting, AL = the byte; AX = 1 when taken.
bool RealModeFossil::transmit_no_wait(int port, char byte) {
  __dpmi_regs regs = fossil_registers(0x0B, port);
  regs.h.al = static_cast<unsigned char>(byte);
  __dpmi_int(kFossilInterrupt, &regs);
  return regs.x.ax == 1;
}

// Interrupt 14h function 03h: status; AH bit 6 = output buffer empty.
bool RealModeFossil::output_empty(int port) {
  __dpmi_regs regs = fossil_registers(0x03, port);
  __dpmi_int(kFossilInterrupt, &regs);
  return (regs.h.ah & 0x40) != 0;
}

// Interrupt 14h function 1Bh: driver information, CX bytes to ES:DI; AX = the bytes given.
// Byte 12h of the block is the line's speed as a function 00h code.
std::optional<std::uint8_t> RealModeFossil::line_speed_code(int port) {
  constexpr unsigned kBlockSize = 0x13;
  constexpr unsigned long kSpeedOffset = 0x12;
  __dpmi_regs regs = fossil_registers(0x1B, port);
  regs.x.cx = kBlockSize;
  point_at_transfer_buffer(regs);
  __dpmi_int(kFossilInterrupt, &regs);
  if (regs.x.ax < kBlockSize) return std::nullopt;
  return _farpeekb(_dos_ds, __tb + kSpeedOffset);
}

// Interrupt 14h function 09h: purge output buffer.
void RealModeFossil::purge_output(int port) {
  __dpmi_regs regs = fossil_registers(0x09, port);
  __dpmi_int(kFossilInterrupt, &regs);
}

// Interrupt 14h function 05h: deinitialise the driver for the port.
void RealModeFossil::deinitialise(int port) {
  __dpmi_regs regs = fossil_registers(0x05, port);
  __dpmi_int(kFossilInterrupt, &regs);
}

// The BIOS data area's tick count at 0040:006C, which the BIOS sets back to 0 at midnight
// (after 1800B0h ticks).
std::uint32_t BiosTickClock::ticks() {
  constexpr std::uint32_t kTicksADay = 0x1800B0;
  const std::uint32_t now = _farpeekl(_dos_ds, 0x46C);
  if (now < last_) ++days_;
  last_ = now;
  return now + days_ * kTicksADay;
}

// Interrupt 2Fh function 1680h: release the current virtual machine's time slice (Windows,
// OS/2, DESQview and DOSEMU take it; elsewhere the call does nothing).
void BiosTickClock::pause() {
  __dpmi_regs regs{};
  regs.x.ax = 0x1680;
  __dpmi_int(0x2F, &regs);
}

}  // namespace hopgate
