#include "host/posix/terminal_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/test_name.h"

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

// A screen holds its lines and puts them out in one piece at `flush`; a termination signal
// while it holds some puts them out, and after a colour the terminal's own colours, before
// the signal ends the program.
struct HeldLinesCase {
  const char* what;
  bool ansi;
  std::string at_flush;   // what the first lines come out as
  std::string at_signal;  // what the lines held when the signal came come out as
};

class TerminalScreenHeldLinesTest : public ::testing::TestWithParam<HeldLinesCase> {};

// Everything that can be read from `fd` now, without waiting.
std::string read_ready(int fd) {
  std::string got;
  char buffer[512];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  return got;
}

TEST_P(TerminalScreenHeldLinesTest, GoOutAtFlushAndWhenASignalEndsTheProgram) {
  const HeldLinesCase& c = GetParam();
  int to_child[2];  // the child's go-ahead for the signal
  int screen[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(screen), 0);
  testing::ChildProcess child(testing::fork_for_test());
  ASSERT_GE(child.pid(), 0);
  if (child.pid() == 0) {
    ::close(screen[0]);
    finish_screen_on_termination(screen[1]);
    std::FILE* out = ::fdopen(screen[1], "w");
    if (out == nullptr) ::_exit(126);
    TerminalScreen shown(out, c.ansi);
    shown.set_color(10);
    shown.show("Version");
    shown.end_line();
    shown.flush();
    char go = 0;
    if (::read(to_child[0], &go, 1) != 1) ::_exit(125);
    shown.set_color(14);
    shown.show("Door Now Loading!");
    shown.end_line();
    shown.end_line();
    ::raise(SIGTERM);
    ::_exit(0);
  }
  ::close(screen[1]);
  ::close(to_child[0]);
  // Flushed lines are out while the child waits for the go-ahead.
  std::string first;
  for (int waited = 0; waited < 5000 && first.size() < c.at_flush.size(); waited += 10) {
    ASSERT_EQ(::fcntl(screen[0], F_SETFL, O_NONBLOCK), 0);
    first += read_ready(screen[0]);
    if (first.size() < c.at_flush.size()) ::usleep(10000);
  }
  EXPECT_EQ(first, c.at_flush);
  ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  ::close(to_child[1]);
  const std::optional<int> status = child.wait_raw_for(std::chrono::milliseconds(5000));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  EXPECT_EQ(read_ready(screen[0]), c.at_signal);
  ::close(screen[0]);
}

INSTANTIATE_TEST_SUITE_P(Table, TerminalScreenHeldLinesTest,
                         ::testing::Values(HeldLinesCase{"terminal", true, "\x1b[25;92mVersion\n",
                                                         "\x1b[25;93mDoor Now Loading!\n\n\x1b[0m"},
                                           HeldLinesCase{"log file", false, "Version\n",
                                                         "Door Now Loading!\n\n"}),
                         testing::name_by(&HeldLinesCase::what));

}  // namespace
}  // namespace hopgate
