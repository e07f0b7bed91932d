#include "host/posix/line_keyboard.h"

namespace hopgate {

std::optional<std::string> LineKeyboard::read_line() {
  std::fflush(screen_);
  std::string line;
  for (;;) {
    int c = std::fgetc(in_);
    // The end of the input and a read fault (a hung-up terminal gives EIO) both leave the
    // sysop with no way to answer: either is the end of the input.
    if (c == EOF) {
      if (line.empty()) return std::nullopt;
      break;  // a last line without its line end still counts
    }
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (echo_) {
    std::fwrite(line.data(), 1, line.size(), screen_);
    std::fputc('\n', screen_);
    std::fflush(screen_);
  }
  return line;
}

}  // namespace hopgate
