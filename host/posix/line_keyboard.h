#pragma once

#include <cstdio>

#include "host/console.h"

namespace hopgate {

// The keyboard on standard input, read line by line. Before it waits for a line it flushes
// the screen's stream, so that a prompt shown without a line end is on the screen. A terminal
// echoes what is typed; input that does not come from a terminal (a file, a pipe) is echoed to
// the screen's stream by the keyboard itself, so the screen reads as at a terminal.
class LineKeyboard : public Keyboard {
 public:
  LineKeyboard(std::FILE* in, std::FILE* screen, bool echo)
      : in_(in), screen_(screen), echo_(echo) {}
  std::optional<std::string> read_line(std::size_t longest) override;
  // Input that is echoed is input from no terminal.
  bool is_terminal() const override { return !echo_; }

 private:
  std::FILE* in_;
  std::FILE* screen_;
  bool echo_;
};

}  // namespace hopgate
