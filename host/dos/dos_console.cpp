#include "host/dos/dos_console.h"

#include <conio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/dos/dos_calls.h"

namespace hopgate {
namespace {

// Whether DOS handle `handle` is the console: a character device that is standard input or
// output (int 21h 44h 00h, bits 0 and 1).
bool is_console(int handle) {
  unsigned information = 0;
  if (dos::device_information(handle, information) != 0) return false;
  return (information & 0x80) != 0 && (information & 0x03) != 0;
}

// The colour the console had when the program started, put back at every end: also when
// Ctrl+C or Ctrl+Break ends the program, which skips the screen's destructor.
int attribute_at_start = -1;

void restore_attribute() {
  if (attribute_at_start >= 0) textattr(attribute_at_start);
}

}  // namespace

DosScreen::DosScreen() : console_(is_console(1)) {
  if (console_) {
    text_info info{};
    gettextinfo(&info);
    attribute_before_ = info.attribute;
    if (attribute_at_start < 0) {
      attribute_at_start = info.attribute;
      std::atexit(restore_attribute);
    }
  }
}

DosScreen::~DosScreen() {
  if (console_) textattr(attribute_before_);
}

void DosScreen::clear_screen() {
  if (console_) clrscr();
}

void DosScreen::set_color(int color) {
  if (!console_) return;
  // 0 to 15 on black; 16 to 31 the same blinking (the attribute's bit 7).
  const int attribute = (color & 0x0f) | ((color & 0x10) != 0 ? 0x80 : 0);
  textattr(attribute);
}

void DosScreen::show(std::string_view text) {
  if (!console_) {
    write_plain(text);
    return;
  }
  // putch writes the byte as a character: the board's CP437 text shows as it is.
  for (char c : text) putch(c);
}

void DosScreen::end_line() {
  if (!console_) {
    write_plain("\r\n");
    return;
  }
  putch('\r');
  putch('\n');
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

std::optional<std::string> DosKeyboard::read_line(std::size_t longest) {
  if (is_console(0)) {
    // DOS's own line editing: one more byte than `longest` may be typed, so a line too long
    // shows as one. DOS echoes the line and leaves the cursor at its start.
    const auto room = static_cast<unsigned>(longest + 1 > 254 ? 254 : longest + 1);
    std::string line = dos::buffered_input(room);
    const char end[2] = {'\r', '\n'};
    unsigned wrote = 0;
    dos::write_file(1, end, 2, wrote);
    // A ^Z typed alone is the end of the input, as COPY CON takes it.
    if (line == "\x1a") return std::nullopt;
    return line;
  }
  std::string line;
  bool any = false;
  for (;;) {
    char c = 0;
    unsigned got = 0;
    if (dos::read_file(0, &c, 1, got) != 0 || got == 0 || c == '\x1a') {
      if (!any) return std::nullopt;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (line.size() <= longest) line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::unique_ptr<Screen> make_host_screen() { return std::make_unique<DosScreen>(); }

std::unique_ptr<Keyboard> make_host_keyboard() { return std::make_unique<DosKeyboard>(); }

}  // namespace hopgate
