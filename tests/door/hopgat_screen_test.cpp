// What the sysop sees: the built hopgat at a terminal, its screen read back byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/program_host.h"
#include "tests/support/pty.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

// A terminal is driven with ANSI sequences. Wine's console shows the console's colours with
// ANSI codes of its own, cannot blink, and sends no code for a colour already in force.
const bool kWine = testing::kWindowsPrograms;
const std::string kClear = kWine ? "\x1b[H" : "\x1b[2J\x1b[H";
const std::string kLightGreen = kWine ? "\x1b[92m" : "\x1b[25;92m";
const std::string kYellow = kWine ? "\x1b[93m" : "\x1b[25;93m";
const char kBlinkingLightGreen[] = "\x1b[5;92m";
// The terminal's own colours back at the end.
const std::string kColorReset = kWine ? "" : "\x1b[0m";

// The terminal turns each line end into CR LF.
const std::string kBannerScreen =
    kClear + kLightGreen + "`Hopgate!'       Version 4.6 Beta 11/25/90 13:54:40\r\n" +
    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + kYellow + "Door Now Loading!\r\n";

// The crash screen, the line that names the failure under its cause.
std::string crash_screen(const std::string& cause, const std::string& told) {
  return kClear + kBlinkingLightGreen +
         "*******************Attention SysOp!*******************\r\n\r\n\r\n" + kLightGreen +
         "The `Hopgate' Program\r\n"
         "Has Crashed!  A File Named HOPGAT.ERR has been created!\r\n"
         "Please be sure to READ this file!!!\r\n"
         "\r\n"
         "HOPGAT Control Center Informs Us That It Is Because: \r\n" +
         cause + "\r\n" + told;
}

// For Wine's console: the crash screen's lines in order after `from`, on a screen that Wine
// repaints in a way of its own (the stderr line names a host path, checked on POSIX).
void expect_crash_texts_in_order(const std::string& shown, std::size_t from) {
  std::size_t at = from;
  for (const char* text :
       {"*******************Attention SysOp!*******************", "The `Hopgate' Program",
        "Has Crashed!  A File Named HOPGAT.ERR has been created!",
        "Please be sure to READ this file!!!",
        "HOPGAT Control Center Informs Us That It Is Because: ",
        "Configuration Error: File Not Found"}) {
    at = shown.find(text, at);
    ASSERT_NE(at, std::string::npos) << text << "\n" << shown;
  }
}

class HopgatScreenTest : public ::testing::Test {
 protected:
  HopgatScreenTest() { board.pcboard_dat.serial_device(line.designation() + ":"); }

  // The line that names the failure, for a file of the door directory that is not there: on
  // the crash screen and then on standard error, which shares the terminal.
  std::string not_found_line(const std::string& name, const std::string& doing) const {
    return "hopgat: File not found (53): " + name + " (" +
           std::filesystem::canonical(dir.path()).string() + "/" + name + "), " + doing + "\r\n";
  }

  testing::PtyPair line;
  testing::TempDir dir;
  testing::SampleBoard board;
};

TEST_F(HopgatScreenTest, BannerInLightGreenAndYellow) {
  testing::write_sample_board(dir.path(), board);
  testing::PtyProgram hopgat(HOPGAT_PATH, dir.path());
  EXPECT_EQ(hopgat.wait_exit(), 0);
  EXPECT_EQ(testing::console_screen(hopgat.output()), kBannerScreen + kColorReset);
}

TEST_F(HopgatScreenTest, CrashScreenWithItsBlinkingHeading) {
  testing::PtyProgram hopgat(HOPGAT_PATH, dir.path());  // no HOPGAT.DAT
  EXPECT_EQ(hopgat.wait_exit(), 1);
  if (kWine) {
    expect_crash_texts_in_order(testing::console_screen(hopgat.output()), 0);
    return;
  }
  const std::string told =
      not_found_line("HOPGAT.DAT", "reading the door's setup in the door directory");
  EXPECT_EQ(hopgat.output(),
            crash_screen("Configuration Error: File Not Found", told) + told + kColorReset);
}

TEST_F(HopgatScreenTest, CrashAfterTheBannerReplacesItAndSendsTheCallerNothingMore) {
  testing::write_sample_board(dir.path(), board);
  std::filesystem::remove(dir / "BOARDID.CFG");
  testing::PtyProgram hopgat(HOPGAT_PATH, dir.path());
  EXPECT_EQ(hopgat.wait_exit(), 1);
  if (kWine) {
    const std::string shown = testing::console_screen(hopgat.output());
    ASSERT_TRUE(shown.starts_with(kBannerScreen)) << shown;
    expect_crash_texts_in_order(shown, kBannerScreen.size());
  } else {
    const std::string told =
        not_found_line("BOARDID.CFG", "reading the board's names in the door directory");
    EXPECT_EQ(hopgat.output(), kBannerScreen +
                                   crash_screen("Configuration Error: File Not Found", told) +
                                   told + kColorReset);
  }
  EXPECT_EQ(line.read_all(),
            "`Hopgate!'      Version 4.6 Beta 11/25/90 13:54:40\r\n"
            " \r\n \r\n \r\n \r\n \r\n \r\n"
            "Door Now Loading!\r\n");
}

// The screen redirected to a file keeps every line the run showed, though the run is killed:
// the caller's line is full (its far end reads nothing), so the run waits out the line's
// deadline after showing the banner, and is killed there.
TEST_F(HopgatScreenTest, KilledRunsRedirectedScreenKeepsWhatWasShown) {
  HOPGATE_POSIX_PROGRAMS_ONLY("signals");
  testing::write_sample_board(dir.path(), board);
  ASSERT_GT(line.fill_line(), 0U);
  const std::string screen_file = dir / "screen.txt";
  testing::ChildProcess hopgat(testing::fork_for_test());
  ASSERT_GE(hopgat.pid(), 0);
  if (hopgat.pid() == 0) {
    const int out = ::open(screen_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(in, 0) < 0 ||
        ::chdir(dir.path().c_str()) != 0) {
      ::_exit(126);
    }
    ::execl(HOPGAT_PATH, HOPGAT_PATH, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string last_line = "Door Now Loading!\n";
  std::string shown;
  bool running = true;
  for (int waited = 0; waited < 5000 && running; waited += 10) {
    shown = dir.exists("screen.txt") ? dir.read("screen.txt") : "";
    if (shown.find(last_line) != std::string::npos) break;
    running = hopgat.running();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(running) << "the run ended though its line was held";
  ::kill(hopgat.pid(), SIGKILL);
  EXPECT_TRUE(WIFSIGNALED(hopgat.wait_raw()));
  EXPECT_EQ(dir.read("screen.txt"),
            "`Hopgate!'       Version 4.6 Beta 11/25/90 13:54:40\n\n\n\n\n\n\n\n\n" + last_line);
}

using Clock = std::chrono::steady_clock;

TEST_F(HopgatScreenTest, CrashScreenStaysThreeSecondsOnATerminal) {
  testing::PtyProgram hopgat(HOPGAT_PATH, dir.path());  // no HOPGAT.DAT
  // Wine's console draws the line end only with what follows it.
  ASSERT_TRUE(hopgat.wait_for(kWine ? "Configuration Error: File Not Found"
                                    : "Configuration Error: File Not Found\r\n"));
  const Clock::time_point shown = Clock::now();
  EXPECT_EQ(hopgat.wait_exit(), 1);
  const auto stayed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - shown);
  EXPECT_GE(stayed.count(), 2900);
  EXPECT_LT(stayed.count(), 4500);
  EXPECT_TRUE(dir.exists("HOPGAT.ERR"));
}

// Ctrl-C at the terminal during the crash screen's pause ends the run by its signal, with the
// terminal's own colours given back after the blinking heading and the light green. The report
// the screen announced is there: it was written before the screen was shown.
TEST_F(HopgatScreenTest, InterruptedCrashScreenGivesTheTerminalItsColoursBack) {
  HOPGATE_POSIX_PROGRAMS_ONLY("signals");
  testing::PtyProgram hopgat(HOPGAT_PATH, dir.path());  // no HOPGAT.DAT
  ASSERT_TRUE(hopgat.wait_for("Configuration Error: File Not Found\r\n"));
  ASSERT_TRUE(hopgat.wait_for("reading the door's setup in the door directory\r\n"));
  hopgat.type("\x03");
  EXPECT_EQ(hopgat.wait_exit(), -1) << "not ended by the interrupt";
  const std::string& shown = hopgat.output();
  EXPECT_NE(shown.find(kLightGreen), std::string::npos) << shown;
  EXPECT_EQ(shown.rfind("\x1b["), shown.rfind(kColorReset)) << shown;
  EXPECT_NE(shown.rfind(kColorReset), std::string::npos) << shown;
  EXPECT_TRUE(dir.exists("HOPGAT.ERR"));
}

// Started with the hang-up signal ignored (as nohup starts a batch), the run keeps it ignored
// with its colours on: the terminal hanging up during the crash screen's pause does not end
// it, and the crash report is still written.
TEST_F(HopgatScreenTest, RunStartedWithHangUpIgnoredOutlivesTheTerminalsHangUp) {
  HOPGATE_POSIX_PROGRAMS_ONLY("signals");
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
  testing::PtyProgram hopgat(HOPGAT_PATH, dir.path());  // no HOPGAT.DAT
  ::sigaction(SIGHUP, &before, nullptr);  // the program took the ignored signal at its start
  ASSERT_TRUE(hopgat.wait_for("reading the door's setup in the door directory\r\n"));
  EXPECT_NE(hopgat.output().find(kLightGreen), std::string::npos) << "no colour in force";
  hopgat.hang_up();
  EXPECT_EQ(hopgat.wait_exit(), 1) << "ended by the hang-up";
  EXPECT_TRUE(dir.exists("HOPGAT.ERR"));
}

// Starts hopgat in `dir`, its descriptors set by `actions`; gives its process, or -1.
pid_t spawn_hopgat(posix_spawn_file_actions_t& actions, const std::string& dir) {
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<std::string> command = testing::program_command(HOPGAT_PATH);
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

TEST_F(HopgatScreenTest, NoPauseWhenTheScreenIsAPipe) {
  int screen[2];
  ASSERT_EQ(::pipe2(screen, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, screen[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, screen[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  const pid_t pid = spawn_hopgat(actions, dir.path());
  ASSERT_GT(pid, 0);
  testing::ChildProcess hopgat(pid);
  posix_spawn_file_actions_destroy(&actions);
  ::close(screen[1]);
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = ::read(screen[0], buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  ::close(screen[0]);
  const int status = hopgat.wait_raw();
  ASSERT_NE(status, -1);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(shown.find(testing::plain_screen("Configuration Error: File Not Found\n")),
            std::string::npos)
      << shown;
  EXPECT_LT(took.count(), 1500);
  EXPECT_TRUE(dir.exists("HOPGAT.ERR"));
}

// `hopgat > screen.txt` typed at the sysop's console: the keyboard is a terminal, the screen
// is a file. The file gets plain lines, and the crash screen does not pause for nobody.
TEST_F(HopgatScreenTest, ScreenRedirectedToAFileAtAConsoleIsPlainAndDoesNotPause) {
  testing::PtyPair console;
  const std::string screen_file = dir / "screen.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, console.device().c_str(),
                                   O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, screen_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  const pid_t pid = spawn_hopgat(actions, dir.path());
  ASSERT_GT(pid, 0);
  testing::ChildProcess hopgat(pid);
  posix_spawn_file_actions_destroy(&actions);
  const int status = hopgat.wait_raw();
  ASSERT_NE(status, -1);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string shown = dir.read("screen.txt");
  EXPECT_NE(shown.find(testing::plain_screen("Configuration Error: File Not Found\n")),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  EXPECT_LT(took.count(), 1500);
}

// Standard output and standard error in one log (`hopgat >> node1.log 2>&1`): the screen's
// lines and the note on standard error come in the order the run made them, the version line
// before the note on the skipped port, the rest of the banner after it.
TEST_F(HopgatScreenTest, ScreenLinesAndTheNoteOnStandardErrorStayInOrderInOneLog) {
  HOPGATE_POSIX_PROGRAMS_ONLY("device paths as serial ports are POSIX's");
  board.pcboard_dat.serial_device(dir / "ttyGONE:");
  board.caller.connect_text("Local");
  testing::write_sample_board(dir.path(), board);
  const std::string log_file = dir / "node1.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const pid_t pid = spawn_hopgat(actions, dir.path());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_GT(pid, 0);
  testing::ChildProcess hopgat(pid);
  const std::optional<int> status = hopgat.wait_raw_for(std::chrono::milliseconds(5000));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  const std::string logged = dir.read("node1.log");
  const std::string version = "`Hopgate!'       Version 4.6 Beta 11/25/90 13:54:40\n";
  const std::string note = "hopgat: note: a local caller, so the port was skipped: ";
  ASSERT_TRUE(logged.starts_with(version + note)) << logged;
  const std::size_t note_end = logged.find('\n', version.size());
  ASSERT_NE(note_end, std::string::npos) << logged;
  EXPECT_EQ(logged.substr(note_end + 1), "\n\n\n\n\n\n\n\nDoor Now Loading!\n") << logged;
}

}  // namespace
}  // namespace hopgate
