#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/console.h"

namespace hopgate {

// The ANSI escape sequence that shows a PC colour number (0 to 31) on a terminal: the PC
// palette order (black, blue, green, cyan, red, magenta, brown, light grey, then the light
// ones) mapped to ANSI's, with blinking switched on for 16 to 31 and off for 0 to 15. Raises
// std::out_of_range for any other number.
std::string ansi_color_sequence(int color);

// What gives the terminal its own colours back: SGR 0. A terminal cannot be asked which
// colours it had, so its defaults are what it is given back.
inline constexpr std::string_view kColorReset = "\x1b[0m";

// The local screen on a stdio stream. With `ansi` the stream is a terminal: the screen is
// cleared with ESC[2J and the cursor homed, and colours are ANSI escape sequences; once a
// colour has been set, the screen's end gives the terminal its own colours back
// (kColorReset). Without it (a log file, a pipe) only the texts and line ends come out, with
// no escape codes. What is shown is held until `flush`, the screen's end, or a termination
// signal (see finish_screen_on_termination), so that a screen's lines go out in one write.
class TerminalScreen : public Screen {
 public:
  TerminalScreen(std::FILE* out, bool ansi);
  ~TerminalScreen() override;
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;
  void clear_screen() override;
  void set_color(int color) override;
  void show(std::string_view text) override;
  void end_line() override;
  void flush() override;
  bool is_terminal() const override { return ansi_; }

 private:
  void put(std::string_view bytes);

  std::FILE* out_;
  bool ansi_;
  bool colored_ = false;
  // Whether the termination handler puts out these held bytes: the screen is on its descriptor.
  bool seen_by_handler_;
  std::array<char, 4096> held_{};
  std::size_t held_size_ = 0;
};

// Where a program is ended by a signal (SIGHUP, SIGINT, SIGQUIT, SIGTERM), puts out what the
// `TerminalScreen` on `fd` still holds and, after a colour was set on a terminal there, gives
// the terminal its own colours back, before the signal ends the program as it would have
// without this. Call once, for the screen's descriptor, before the screen is made.
void finish_screen_on_termination(int fd);

// Tells the termination handler whether a colour is in force on its terminal.
void note_color_in_force(bool in_force);

}  // namespace hopgate
