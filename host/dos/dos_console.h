#pragma once

#include "host/console.h"

namespace hopgate {

// The screen: text through the console's own routines (DJGPP's conio, which writes the video
// memory at the BIOS's cursor) in the colour set, when standard output is the console; plain
// text on standard output, without colours, when it goes to a file or a device. The colour
// and the screen as the program found them come back when the screen goes.
class DosScreen : public Screen {
 public:
  DosScreen();
  ~DosScreen() override;
  DosScreen(const DosScreen&) = delete;
  DosScreen& operator=(const DosScreen&) = delete;

  void clear_screen() override;
  void set_color(int color) override;
  void show(std::string_view text) override;
  void end_line() override;
  bool is_terminal() const override { return console_; }

 private:
  void write_plain(std::string_view text);

  bool console_;
  int attribute_before_ = 0x07;
};

// The keyboard: a typed line with DOS's editing keys (int 21h 0Ah) when standard input is the
// console; otherwise lines read from standard input as they come (HOPINST < ANSWERS.TXT),
// CR LF or LF ended, up to a ^Z or the end of the file.
class DosKeyboard : public Keyboard {
 public:
  std::optional<std::string> read_line(std::size_t longest) override;
};

}  // namespace hopgate
