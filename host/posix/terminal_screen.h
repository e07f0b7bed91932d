#pragma once

#include <cstdio>
#include <string>

#include "host/console.h"

namespace hopgate {

// The ANSI escape sequence that shows a PC colour number (0 to 31) on a terminal: the PC
// palette order (black, blue, green, cyan, red, magenta, brown, light grey, then the light
// ones) mapped to ANSI's, with blinking switched on for 16 to 31 and off for 0 to 15. Raises
// std::out_of_range for any other number.
std::string ansi_color_sequence(int color);

// The local screen on a stdio stream. With `ansi` the stream is a terminal: the screen is
// cleared with ESC[2J and the cursor homed, and colours are ANSI escape sequences. Without
// it (a log file, a pipe) only the texts and line ends come out, with no escape codes.
class TerminalScreen : public Screen {
 public:
  TerminalScreen(std::FILE* out, bool ansi) : out_(out), ansi_(ansi) {}
  void clear_screen() override;
  void set_color(int color) override;
  void show(std::string_view text) override;
  void end_line() override;
  bool is_terminal() const override { return ansi_; }

 private:
  void put(std::string_view bytes);

  std::FILE* out_;
  bool ansi_;
};

}  // namespace hopgate
