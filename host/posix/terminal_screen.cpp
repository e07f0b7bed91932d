#include "host/posix/terminal_screen.h"

namespace hopgate {

// Plain lines for now: colours and clearing come with the terminal driver.
void TerminalScreen::clear_screen() {}
void TerminalScreen::set_color(int /*color*/) {}

void TerminalScreen::show(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out_);
}

void TerminalScreen::end_line() {
  std::fputc('\n', out_);
  std::fflush(out_);
}

}  // namespace hopgate
