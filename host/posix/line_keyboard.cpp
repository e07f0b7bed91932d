#include "host/posix/line_keyboard.h"

#include <cstdint>

namespace hopgate {
namespace {

// Passes over the rest of a line too long to keep, up to and including its LF, a block at a
// time, so that a line of a gigabyte piped in costs a fraction of a second; but no more than
// kLongestRestDropped bytes, so that an input that never ends a line (/dev/zero) cannot keep
// the keyboard here. fgets stops after a LF; it writes the block's last byte (its closing
// NUL) only when it filled the block, with one byte less than the block read.
void skip_rest_of_line(std::FILE* in) {
  char block[4096];
  for (std::uint64_t dropped = 0; dropped < kLongestRestDropped; dropped += sizeof block - 1) {
    block[sizeof block - 1] = 1;
    if (std::fgets(block, sizeof block, in) == nullptr) return;  // the input ended
    if (block[sizeof block - 1] != '\0' || block[sizeof block - 2] == '\n') return;
  }
}

}  // namespace

std::optional<std::string> LineKeyboard::read_line(std::size_t longest) {
  std::fflush(screen_);
  std::string line;
  bool read_any = false;
  bool ended = false;  // by its LF, which is taken
  ::flockfile(in_);
  while (line.size() <= longest) {
    const int c = getc_unlocked(in_);
    // The end of the input and a read fault (a hung-up terminal gives EIO) both leave the
    // sysop with no way to answer: either is the end of the input.
    if (c == EOF) break;
    read_any = true;
    if (c == '\n') {
      ended = true;
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  ::funlockfile(in_);
  if (!read_any) return std::nullopt;  // a last line without its line end still counts

  if (line.size() > longest) {
    // One byte more than the bound is kept, which tells that the line is too long; unless it
    // is the CR of a CR LF: then the line holds just `longest` bytes.
    const int next = std::getc(in_);
    if (next == '\n' && line.back() == '\r') {
      line.pop_back();
    } else if (next != '\n' && next != EOF) {
      skip_rest_of_line(in_);
    }
  } else if (ended && !line.empty() && line.back() == '\r') {
    line.pop_back();  // the CR of a CR LF line end is no part of the line
  }
  if (echo_) {
    std::fwrite(line.data(), 1, line.size(), screen_);
    std::fputc('\n', screen_);
    std::fflush(screen_);
  }
  return line;
}

}  // namespace hopgate
