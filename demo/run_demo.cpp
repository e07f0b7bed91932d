// The whole door run on the bundled sample board, with a pseudo-terminal standing in for the
// caller's line:
//   hopgate_demo HOPGAT-PATH DIR
// Writes the board into DIR, runs hopgat there, and shows the local screen, the exit status,
// and what the caller received beside the DORINFO1.DEF that hopgat wrote, each line of it
// labelled with what a door reads there.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/support/pty.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

namespace {

// The lines of a text with CR LF line ends, each shown quoted with its line end spelled out,
// so that blanks and the line ends can be seen.
std::vector<std::string> shown_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back("\"" + text.substr(at) + "\"  (no line end)");
      break;
    }
    lines.push_back("\"" + text.substr(at, end - at) + "\"\\r\\n");
    at = end + 2;
  }
  return lines;
}

// What a door reads on each line of DORINFO1.DEF.
constexpr std::array<const char*, 12> kDropFileLabels = {
    "board name",     "sysop's first name", "sysop's last name",   "port (COM0: local)",
    "speed and line", "always 0",           "caller's first name", "caller's last name",
    "caller's city",  "graphics (1, 0)",    "security level",      "minutes left",
};

// The lines of DORINFO1.DEF as shown_lines gives them, each after its number and what a door
// reads there.
std::vector<std::string> labelled_drop_lines(const std::string& text) {
  std::vector<std::string> lines = shown_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string label = i < kDropFileLabels.size() ? kDropFileLabels[i] : "(extra line)";
    const std::string number = (i < 9 ? " " : "") + std::to_string(i + 1) + " ";
    lines[i] =
        number + label + std::string(label.size() < 20 ? 20 - label.size() : 1, ' ') + lines[i];
  }
  return lines;
}

void print_beside(const std::string& left_title, const std::vector<std::string>& left,
                  const std::string& right_title, const std::vector<std::string>& right) {
  std::size_t width = left_title.size();
  for (const std::string& line : left) width = std::max(width, line.size());
  width += 4;
  auto row = [width](const std::string& a, const std::string& b) {
    std::printf("%-*s%s\n", static_cast<int>(width), a.c_str(), b.c_str());
  };
  row(left_title, right_title);
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    row(i < left.size() ? left[i] : "", i < right.size() ? right[i] : "");
  }
}

// The screen as hopgat's terminal got it, for the demo's own terminal: the clear is marked
// instead of done, so that the lines printed before it stay, and the terminal's CR LF line
// ends are given back as the LF that the demo's terminal turns into CR LF again.
std::string for_this_terminal(const std::string& screen) {
  const std::string clear = "\x1b[2J\x1b[H";
  std::string out;
  for (std::size_t at = 0; at < screen.size();) {
    if (screen.compare(at, clear.size(), clear) == 0) {
      out += "\x1b[2m[screen cleared]\x1b[22m\n";
      at += clear.size();
    } else if (screen.compare(at, 2, "\r\n") == 0) {
      out += "\n";
      at += 2;
    } else {
      out += screen[at++];
    }
  }
  return out + "\x1b[0m";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: hopgate_demo HOPGAT-PATH DIR\n", stderr);
    return 2;
  }
  const std::string hopgat = argv[1];
  const std::string dir = argv[2];
  try {
    hopgate::testing::PtyPair line;
    hopgate::testing::SampleBoard board;
    board.pcboard_dat.serial_device(line.device() + ":");
    board.log_answer = "Y";
    hopgate::testing::write_sample_board(dir, board);
    std::printf("== sample board in %s; the caller's line is %s (PCBOARD.DAT item 52: %s:)\n",
                dir.c_str(), line.device().c_str(), line.device().c_str());

    int status = 0;
    std::printf("== the sysop's screen\n");
    std::fflush(stdout);
    if (::isatty(STDOUT_FILENO) == 1) {
      hopgate::testing::PtyProgram run(hopgat, dir);
      status = run.wait_exit();
      std::fputs(for_this_terminal(run.output()).c_str(), stdout);
    } else {
      hopgate::testing::ProgramResult run = hopgate::testing::run_program(hopgat, dir);
      status = run.exit_status;
      std::fputs(run.out.c_str(), stdout);
    }
    std::printf("== hopgat exit status: %d\n", status);

    const std::string received = line.read_all();
    const std::string drop_path = dir + "/DORINFO1.DEF";
    const std::string drop_file = ::access(drop_path.c_str(), F_OK) == 0
                                      ? hopgate::testing::read_host_file(drop_path)
                                      : std::string();
    print_beside("== what the caller received", shown_lines(received),
                 "== DORINFO1.DEF: line, what a door reads there, text",
                 labelled_drop_lines(drop_file));
    return status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hopgate_demo: %s\n", error.what());
    return 1;
  }
}
