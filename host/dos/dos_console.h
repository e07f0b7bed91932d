#pragma once

#include "host/console.h"

namespace hopgate {

// The screen: text through the BIOS (int 10h) at its cursor, in the colour set, when standard
// output is the console; plain text on standard output, without colours, when it goes to a
// file or a device. The colour is this screen's own: the BIOS keeps none, so what DOS and
// the batch file show after the program is in their own colour again, whatever the program
// ended by. The colour at the cursor when the program starts is the first one.
class DosScreen : public Screen {
 public:
  DosScreen();

  void clear_screen() override;
  void set_color(int color) override;
  void show(std::string_view text) override;
  void end_line() override;
  bool is_terminal() const override { return console_; }

 private:
  void write_plain(std::string_view text);

  bool console_;
  unsigned char attribute_ = 0x07;
};

// The keyboard: a typed line with DOS's editing keys (int 21h 0Ah) when standard input is the
// console; otherwise lines read from standard input as they come (HOPINST < ANSWERS.TXT),
// CR LF or LF ended, up to a ^Z or the end of the file.
class DosKeyboard : public Keyboard {
 public:
  std::optional<std::string> read_line(std::size_t longest) override;
  bool is_terminal() const override;

 private:
  bool ended_ = false;  // a ^Z was read: nothing after it is input
};

}  // namespace hopgate
