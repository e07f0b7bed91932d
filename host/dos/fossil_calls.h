#pragma once

#include "host/dos/fossil_port.h"

namespace hopgate {

// The FOSSIL driver on interrupt 14h, called in real mode through DPMI. A driver is there
// when the handler that the vector leads to holds 1954h at its offset 6 (as revision 5
// drivers do); only then is function 04h called, since without one it reaches the BIOS,
// whose function 04h (the PS/2's extended initialise) sets the line.
class RealModeFossil : public FossilDriver {
 public:
  std::optional<int> initialise(int port) override;
  void set_speed(int port, std::uint8_t code) override;
  std::size_t write_block(int port, std::string_view bytes) override;
  bool transmit_no_wait(int port, char byte) override;
  bool output_empty(int port) override;
  std::optional<std::uint8_t> line_speed_code(int port) override;
  void purge_output(int port) override;
  void deinitialise(int port) override;
};

// Whether the handler of interrupt 14h carries a FOSSIL driver's signature (1954h at its
// offset 6). Reads memory only.
bool fossil_signature_present();

// The BIOS timer tick count at 0040:006C, counted on past midnight; the time slice given away
// through interrupt 2Fh function 1680h where a multitasker takes it.
class BiosTickClock : public TickClock {
 public:
  std::uint32_t ticks() override;
  void pause() override;

 private:
  std::uint32_t last_ = 0;
  std::uint32_t days_ = 0;
};

}  // namespace hopgate
