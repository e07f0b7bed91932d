// The DOS console with both its ends redirected, as in HOPINST < ANSWERS.TXT: the test
// program runs with its standard input from KEYS.TXT (written by the CMake file:
// "one\r\ntwo\nthree-long-line\r\n\r\nlast\x1aafter") and its output to a file.
#include "host/dos/dos_console.h"

#include <gtest/gtest.h>

#include <string>

namespace hopgate {
namespace {

TEST(DosConsoleTest, RedirectedLinesEndAtCrLfOrLfAndTheInputAtAControlZ) {
  DosKeyboard keyboard;
  EXPECT_EQ(keyboard.read_line(10), "one");
  EXPECT_EQ(keyboard.read_line(10), "two");
  // A line longer than the bound gives one byte more, and the rest of it is dropped.
  EXPECT_EQ(keyboard.read_line(5), "three-");
  // A line of exactly the bound keeps its bytes; its CR is no part of it.
  EXPECT_EQ(keyboard.read_line(0), "");
  EXPECT_EQ(keyboard.read_line(10), "last");
  EXPECT_EQ(keyboard.read_line(10), std::nullopt);
}

TEST(DosConsoleTest, ARedirectedScreenGetsPlainText) {
  DosScreen screen;
  EXPECT_FALSE(screen.is_terminal());
  screen.set_color(14);
  screen.clear_screen();
  screen.show("plain");
  screen.end_line();
  EXPECT_THROW(screen.set_color(32), std::out_of_range);
}

}  // namespace
}  // namespace hopgate
