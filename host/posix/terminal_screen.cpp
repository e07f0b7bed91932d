#include "host/posix/terminal_screen.h"

#include <array>
#include <stdexcept>

namespace hopgate {
namespace {

// ANSI foreground codes in PC palette order. The PC puts blue at 1 and red at 4, ANSI the
// other way round; the light colours 8 to 15 are ANSI's bright codes.
constexpr std::array<int, 16> kAnsiForeground = {30, 34, 32, 36, 31, 35, 33, 37,
                                                 90, 94, 92, 96, 91, 95, 93, 97};

}  // namespace

std::string ansi_color_sequence(int color) {
  if (color < 0 || color > 31) {
    throw std::out_of_range("colour number out of range: " + std::to_string(color));
  }
  // Blinking is set or cleared every time, so that a colour after a blinking one is steady.
  // Nothing else is touched: the background stays as the terminal has it.
  const char* blink = color >= 16 ? "5" : "25";
  return "\x1b[" + std::string(blink) + ";" + std::to_string(kAnsiForeground[color % 16]) + "m";
}

void TerminalScreen::put(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), out_);
}

void TerminalScreen::clear_screen() {
  if (ansi_) put("\x1b[2J\x1b[H");
}

void TerminalScreen::set_color(int color) {
  const std::string sequence = ansi_color_sequence(color);  // checked in plain mode too
  if (ansi_) put(sequence);
}

void TerminalScreen::show(std::string_view text) { put(text); }

void TerminalScreen::end_line() {
  put("\n");
  std::fflush(out_);
}

}  // namespace hopgate
