#include "host/posix/terminal_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace hopgate {
namespace {

TEST(TerminalScreenTest, PcPaletteMapsToAnsiColoursAndBlinkingAbove15) {
  // PC order: black, blue, green, cyan, red, magenta, brown, light grey, dark grey, light
  // blue, light green, light cyan, light red, light magenta, yellow, white.
  const int ansi[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int color = 0; color < 32; ++color) {
    const std::string blink = color < 16 ? "25" : "5";
    EXPECT_EQ(ansi_color_sequence(color),
              "\x1b[" + blink + ";" + std::to_string(ansi[color % 16]) + "m")
        << color;
  }
  EXPECT_THROW(ansi_color_sequence(32), std::out_of_range);
  EXPECT_THROW(ansi_color_sequence(-1), std::out_of_range);
}

// What a TerminalScreen writes for a clear, two colours and three lines.
std::string screen_output(bool ansi) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&data, &size);
  {
    TerminalScreen screen(out, ansi);
    screen.set_color(26);
    screen.clear_screen();
    screen.show("Attention");
    screen.end_line();
    screen.end_line();
    screen.set_color(14);
    screen.show("Door ");
    screen.show("Now Loading!");
    screen.end_line();
  }
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

TEST(TerminalScreenTest, TerminalGetsClearHomeAndColourSequencesAndItsOwnColoursBackAtTheEnd) {
  EXPECT_EQ(screen_output(true),
            "\x1b[5;92m\x1b[2J\x1b[HAttention\n\n\x1b[25;93mDoor Now Loading!\n\x1b[0m");
}

TEST(TerminalScreenTest, ScreenThatSetNoColourLeavesTheTerminalsAsTheyAre) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&data, &size);
  {
    TerminalScreen screen(out, true);
    screen.clear_screen();
    screen.show("plain");
    screen.end_line();
  }
  std::fclose(out);
  EXPECT_EQ(std::string(data, size), "\x1b[2J\x1b[Hplain\n");
  std::free(data);
}

TEST(TerminalScreenTest, NoTerminalGetsPlainLines) {
  EXPECT_EQ(screen_output(false), "Attention\n\nDoor Now Loading!\n");
}

}  // namespace
}  // namespace hopgate
