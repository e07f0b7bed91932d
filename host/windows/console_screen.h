#pragma once

#include <windows.h>

#include <string_view>

#include "host/console.h"

namespace hopgate {

// Where the screen's output goes: a console window, or a file or pipe it is redirected to.
class ConsoleOutput {
 public:
  explicit ConsoleOutput(HANDLE out);
  bool is_console() const { return console_; }
  HANDLE handle() const { return out_; }
  // The text, as code page 437 bytes: on a console through the wide API, whatever code page
  // the console has; elsewhere the bytes as they are. A failing write is dropped: the screen
  // is only the sysop's view, and the run must go on to the caller's drop file.
  void write(std::string_view bytes) const;

 private:
  HANDLE out_;
  bool console_;
};

// The PC colour number (0 to 31) as a console character attribute over `attributes`: the
// console's own colour bits are the PC palette's (blue 1, green 2, red 4, bright 8), so the
// number is its foreground as it is; the background bits stay. The console cannot blink:
// 16 to 31 show the same colours steady. Raises std::out_of_range for any other number.
unsigned short console_attributes(int color, unsigned short attributes);

// The local screen on standard output. On a console: colours through the console's
// character attributes, clearing by filling the screen buffer; the attributes the console had
// at the start are given back at the screen's end, and when Ctrl+C, Ctrl+Break or the closing
// window ends the program. Redirected to a file or a pipe: plain lines ending in CR LF, as a
// Windows text file has them, and no colour.
class ConsoleScreen : public Screen {
 public:
  explicit ConsoleScreen(HANDLE out);
  ~ConsoleScreen() override;
  ConsoleScreen(const ConsoleScreen&) = delete;
  ConsoleScreen& operator=(const ConsoleScreen&) = delete;
  void clear_screen() override;
  void set_color(int color) override;
  void show(std::string_view text) override;
  void end_line() override;
  bool is_terminal() const override { return out_.is_console(); }

 private:
  ConsoleOutput out_;
  bool found_attributes_ = false;  // the console's attributes at the start could be read
  WORD attributes_found_ = 0;
  bool colored_ = false;
};

// The keyboard on standard input: a line typed at the console (which echoes it), or a line
// of redirected input, which the keyboard echoes to the screen itself so that the screen
// reads as at a console. A CR before the LF that ends a line is dropped. Redirected input is
// read in blocks, so a line of a gigabyte is passed over quickly.
class ConsoleKeyboard : public Keyboard {
 public:
  ConsoleKeyboard(HANDLE in, HANDLE screen) : in_(in), screen_(screen) {}
  std::optional<std::string> read_line(std::size_t longest) override;
  bool is_terminal() const override;

 private:
  // Reads what the console or the redirected input has next onto typed_; false at its end.
  bool read_more(bool console);
  // The line as given: without the CR of a CR LF, cut to `longest` + 1 bytes, and echoed when
  // the input is redirected.
  std::string given_line(std::string line, bool dropped, std::size_t longest, bool console);

  HANDLE in_;
  ConsoleOutput screen_;
  std::string typed_;  // input read past the line given last
};

}  // namespace hopgate
