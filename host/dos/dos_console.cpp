#include "host/dos/dos_console.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "host/dos/dos_calls.h"

namespace hopgate {
namespace {

// Whether DOS handle `handle` is the console: a character device that is standard input or
// output (int 21h 44h 00h, bits 0 and 1).
bool is_console(int handle) {
  unsigned information = 0;
  if (dos::device_information(handle, information) != 0) return false;
  return (information & dos::kCharacterDevice) != 0 && (information & 0x03) != 0;
}

}  // namespace

DosScreen::DosScreen() : console_(is_console(1)) {
  if (console_) {
    attribute_ = dos::attribute_at_cursor();
  }
}

void DosScreen::clear_screen() {
  if (!console_) return;
  dos::blank_screen(attribute_);
  dos::set_cursor(0, 0);
}

void DosScreen::set_color(int color) {
  if (color < 0 || color > 31) {
    throw std::out_of_range("colour number out of range: " + std::to_string(color));
  }
  // 0 to 15 on black; 16 to 31 the same blinking (the attribute's bit 7).
  attribute_ = static_cast<unsigned char>((color & 0x0f) | ((color & 0x10) != 0 ? 0x80 : 0));
}

void DosScreen::show(std::string_view text) {
  if (!console_) {
    write_plain(text);
    return;
  }
  // Each byte as a character of the PC's set, the board's CP437 text as it is: written in the
  // colour, then written again by the teletype call, which moves the cursor on and scrolls
  // and keeps the colour just written.
  for (char c : text) {
    dos::write_character(c, attribute_);
    dos::teletype(c);
  }
}

void DosScreen::end_line() {
  if (!console_) {
    write_plain("\r\n");
    return;
  }
  dos::teletype('\r');
  dos::teletype('\n');
}

void DosScreen::write_plain(std::string_view text) {
  while (!text.empty()) {
    unsigned wrote = 0;
    if (dos::write_file(1, text.data(), static_cast<unsigned>(text.size()), wrote) != 0 ||
        wrote == 0) {
      return;  // a full disk behind a redirection: the screen has nowhere to go
    }
    text.remove_prefix(wrote);
  }
}

bool DosKeyboard::is_terminal() const { return is_console(0); }

std::optional<std::string> DosKeyboard::read_line(std::size_t longest) {
  if (ended_) return std::nullopt;
  if (is_console(0)) {
    // DOS's own line editing: one more byte than `longest` may be typed, so a line too long
    // shows as one. DOS echoes the line and leaves the cursor at its start.
    const auto room = static_cast<unsigned>(longest + 1 > 254 ? 254 : longest + 1);
    std::string line = dos::buffered_input(room);
    const char end[2] = {'\r', '\n'};
    unsigned wrote = 0;
    dos::write_file(1, end, 2, wrote);
    // A ^Z typed alone is the end of the input, as COPY CON takes it.
    if (line == "\x1a") {
      ended_ = true;
      return std::nullopt;
    }
    return line;
  }
  // Redirected input: bytes from handle 0 up to each LF. A ^Z, as DOS's text files end, or
  // the end of the file ends the input; a last line without its line end still counts.
  std::string line;
  bool any = false;
  char last = 0;  // the last byte before the line's end
  std::uint64_t dropped = 0;
  for (;;) {
    char c = 0;
    unsigned got = 0;
    if (dos::read_file(0, &c, 1, got) != 0 || got == 0 || c == '\x1a') {
      ended_ = true;
      if (!any) return std::nullopt;
      break;
    }
    any = true;
    if (c == '\n') break;
    last = c;
    // One byte more than the bound is kept, which tells that the line is too long.
    if (line.size() <= longest) {
      line.push_back(c);
    } else if (++dropped >= kLongestRestDropped) {
      break;  // a device that never ends a line: what follows is the next line
    }
  }
  // The CR of a CR LF line end is no part of the line.
  if (last == '\r' && !line.empty() && line.back() == '\r' && line.size() <= longest + 1) {
    line.pop_back();
  }
  // Echoed, so that the screen reads as at the keyboard.
  const std::string echo = line + "\r\n";
  unsigned wrote = 0;
  dos::write_file(1, echo.data(), static_cast<unsigned>(echo.size()), wrote);
  return line;
}

std::unique_ptr<Screen> make_host_screen() { return std::make_unique<DosScreen>(); }

std::unique_ptr<Keyboard> make_host_keyboard() { return std::make_unique<DosKeyboard>(); }

}  // namespace hopgate
