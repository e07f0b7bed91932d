#include "host/posix/line_keyboard.h"

namespace hopgate {

std::optional<std::string> LineKeyboard::read_line(std::size_t longest) {
  std::fflush(screen_);
  std::string line;
  bool read_any = false;
  bool dropped = false;  // bytes past the bound were read and not kept
  int c = EOF;
  // The line is scanned a byte at a time without taking the stream's lock for each, so a
  // line of a gigabyte piped in is passed over in about a second.
  ::flockfile(in_);
  while ((c = getc_unlocked(in_)) != EOF && c != '\n') {
    read_any = true;
    if (line.size() <= longest) {
      line.push_back(static_cast<char>(c));
    } else {
      dropped = true;
    }
  }
  ::funlockfile(in_);
  // The end of the input and a read fault (a hung-up terminal gives EIO) both leave the
  // sysop with no way to answer: either is the end of the input. A last line without its line
  // end still counts.
  if (c == EOF && !read_any) return std::nullopt;
  // The CR of a CR LF line end is no part of the line.
  if (c == '\n' && !dropped && !line.empty() && line.back() == '\r') line.pop_back();
  if (echo_) {
    std::fwrite(line.data(), 1, line.size(), screen_);
    std::fputc('\n', screen_);
    std::fflush(screen_);
  }
  return line;
}

}  // namespace hopgate
