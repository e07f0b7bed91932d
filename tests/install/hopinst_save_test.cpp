// The save of the built hopinst as a sysop meets it: the terminal closing (SIGHUP), a quit
// typed at it (Ctrl+\), a stop (SIGTSTP) and a kill (SIGKILL) at random moments, planted links
// in place of the setup files and of its mark, answers from a file whose last line has no line
// end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/limited_run.h"
#include "tests/support/pcboard_dat_builder.h"
#include "tests/support/program_host.h"
#include "tests/support/pty.h"
#include "tests/support/rounds.h"
#include "tests/support/run_program.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/traced_calls.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// The answers of one installation, from a file: the sysop's first name and the first board
// word carry `tag`, so that every saved pair tells which run wrote it.
std::string answers(const std::string& tag, bool last_line_end = true) {
  return "\nPCB\\PCBOARD.DAT\n\n\nN\nW" + tag + "\n\n\nF" + tag + "\n\n\nS" +
         (last_line_end ? "\n" : "");
}

// The same answers typed at the terminal, each ended by Enter.
std::string terminal_answers(const std::string& tag) {
  std::string typed = answers(tag);
  std::replace(typed.begin(), typed.end(), '\n', '\r');
  return typed;
}

std::string door_setup(const std::string& tag) {
  return "C:\\PCB\\PCBOARD.SYS\r\nPCB\\PCBOARD.DAT\r\n2400\r\nHOPGAT.LOG\r\nN\r\nW" + tag +
         "\r\n\r\n\r\n";
}

std::string board_identity(const std::string& tag) {
  return "The Heron's Nest BBS!\r\nF" + tag + "\r\n\r\nCOM1\r\n";
}

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The names a killed run may leave besides its temporaries, which the next save of the same
// file removes.
std::set<std::string> names_but_temporaries(const std::string& directory) {
  std::set<std::string> names = names_in(directory);
  std::erase_if(names, [](const std::string& name) { return name.starts_with(".hopgate-"); });
  return names;
}

const std::set<std::string> kSavedNames{"BOARDID.CFG", "PCB", "hopgat.dat"};

// How the two setup files stand after a run that saved `tag` over the pair `saved`.
enum class Pair { Old, New, Mixed };

Pair pair_after(const std::string& setup, const std::string& board, const std::string& saved,
                const std::string& tag) {
  if (setup == door_setup(saved) && board == board_identity(saved)) return Pair::Old;
  if (setup == door_setup(tag) && board == board_identity(tag)) return Pair::New;
  return Pair::Mixed;
}

// Core files of the quit signal would land in the door directory: none are made while it
// lives.
class NoCoreFiles {
 public:
  NoCoreFiles() {
    ::getrlimit(RLIMIT_CORE, &before_);
    const rlimit none{0, before_.rlim_max};
    ::setrlimit(RLIMIT_CORE, &none);
  }
  ~NoCoreFiles() { ::setrlimit(RLIMIT_CORE, &before_); }
  NoCoreFiles(const NoCoreFiles&) = delete;
  NoCoreFiles& operator=(const NoCoreFiles&) = delete;

 private:
  rlimit before_{};
};

class HopinstSaveTest : public ::testing::Test {
 protected:
  HopinstSaveTest() {
    dir.make_dir("PCB");
    dir.write("PCB/PCBOARD.DAT", testing::PcbDatBuilder().text());
  }

  testing::ProgramResult install(const std::string& typed) {
    return testing::run_program(HOPINST_PATH, dir.path(), typed);
  }

  // Starts hopinst in the door directory with `in` as its input and `out` as its screen;
  // without `leak_check`, a sanitized build leaves out LeakSanitizer's check at its end.
  testing::ChildProcess start(const std::string& in, const std::string& out,
                              bool leak_check = true) const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options =
        (asan != nullptr ? std::string(asan) + ":" : std::string()) + "detect_leaks=0";
    const pid_t pid = testing::fork_for_test();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      // A process group of its own, whose parent is outside it, so that a stop signal is
      // not dropped as it is for an orphaned group.
      ::setpgid(0, 0);
      const int in_fd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
      const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (in_fd < 0 || out_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 ||
          ::dup2(out_fd, 2) < 0 || ::chdir(dir.path().c_str()) != 0 ||
          (!leak_check && ::setenv("ASAN_OPTIONS", asan_options.c_str(), 1) != 0)) {
        ::_exit(126);
      }
      ::execl(HOPINST_PATH, HOPINST_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return testing::ChildProcess(pid);
  }

  // Far more than a run takes on a busy machine, and still well inside CTest's limit: a run
  // that takes longer has hung, and is killed when its ChildProcess goes.
  static constexpr std::chrono::milliseconds kRunBound{10000};

  // The exit status; -1 when `ended_by` ended it, -3 for any other signal, -4 when it had not
  // ended within kRunBound.
  static int wait_for(testing::ChildProcess& run, int ended_by = SIGHUP) {
    const std::optional<int> status = run.wait_raw_for(kRunBound);
    if (!status) return -4;
    if (*status < 0) return -2;
    if (WIFSIGNALED(*status)) return WTERMSIG(*status) == ended_by ? -1 : -3;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -2;
  }

  // The median time of five whole runs, the first pair saved ("0").
  long clean_run_time(const std::string& in, const std::string& out, bool leak_check = true) const {
    std::vector<long> took;
    for (int i = 0; i < 5; ++i) {
      testing::write_host_file(in, answers("0"));
      const auto begin = Clock::now();
      testing::ChildProcess run = start(in, out, leak_check);
      EXPECT_EQ(wait_for(run), 0) << testing::read_host_file(out);
      took.push_back(std::chrono::duration_cast<microseconds>(Clock::now() - begin).count());
    }
    std::sort(took.begin(), took.end());
    return took[took.size() / 2];
  }

  // The next hopinst and hopgat --check both say that the last save did not end; neither
  // changes a file.
  void expect_mark_told(const std::string& context) {
    const std::string setup = dir.read("hopgat.dat");
    const std::string board = dir.read("BOARDID.CFG");
    const testing::ProgramResult installer = install("");  // input ends at the title screen
    EXPECT_EQ(installer.exit_status, 3) << context;
    EXPECT_NE(installer.out.find(
                  "\nThe last save of the setup here did not end (hopinst.sav is still here):\n"
                  "HOPGAT.DAT and BOARDID.CFG may not belong together. Save this setup to mend "
                  "them.\n"),
              std::string::npos)
        << context << ": " << installer.out;
    const testing::ProgramResult check =
        testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
    EXPECT_EQ(check.exit_status, 1) << context;
    EXPECT_NE(check.out.find("\nhopgat: hopinst.sav (" + fs::canonical(dir.path()).string() +
                             "/hopinst.sav) is there: the last save did not end, and HOPGAT.DAT "
                             "and BOARDID.CFG may not belong together"),
              std::string::npos)
        << context << ": " << check.out;
    EXPECT_EQ(dir.read("hopgat.dat"), setup) << context;
    EXPECT_EQ(dir.read("BOARDID.CFG"), board) << context;
  }

  testing::TempDir dir;
  testing::TempDir scratch;  // the runs' input and screen files, outside the door directory
};

TEST_F(HopinstSaveTest, HangUpAtAnyMomentLeavesTheOldPairOrTheNewOneNeverAMix) {
  const std::string in = scratch / "in";
  const std::string out = scratch / "out";
  // The first pair, and how long a whole run takes here.
  const long run_time = clean_run_time(in, out);
  ASSERT_EQ(dir.read("hopgat.dat"), door_setup("0"));

  std::mt19937 random(20261222);
  std::uniform_int_distribution<long> delay(0, run_time * 6 / 5);
  constexpr int kRuns = 200;
  const auto bound = Clock::now() + testing::kRoundsBound;
  int runs = 0, killed = 0, old_pairs = 0, new_pairs = 0;
  std::string saved = "0";
  while (runs < kRuns) {
    ASSERT_LT(Clock::now(), bound) << runs << " of " << kRuns << " runs within the bound";
    const std::string tag = std::to_string(++runs);
    testing::write_host_file(in, answers(tag));
    testing::ChildProcess run = start(in, out);
    std::this_thread::sleep_for(microseconds(delay(random)));
    ::kill(run.pid(), SIGHUP);
    const int status = wait_for(run);
    ASSERT_TRUE(status == -1 || status == 0) << "run " << runs << ": " << status;
    if (status == -1) ++killed;

    const std::string setup = dir.read("hopgat.dat");
    const std::string board = dir.read("BOARDID.CFG");
    if (setup == door_setup(saved) && board == board_identity(saved)) {
      ++old_pairs;
    } else {
      ASSERT_EQ(setup, door_setup(tag)) << "run " << runs << " (before it: " << saved << ")";
      ASSERT_EQ(board, board_identity(tag)) << "run " << runs << " (before it: " << saved << ")";
      ++new_pairs;
      saved = tag;
    }
    ASSERT_EQ(names_in(dir.path()), kSavedNames) << "run " << runs;
  }
  std::cout << runs << " runs (clean run " << run_time << " us): " << killed
            << " hung up, old pair " << old_pairs << ", new pair " << new_pairs << "\n";
  EXPECT_GT(killed, 0);
  EXPECT_GT(old_pairs, 0);
  EXPECT_GT(new_pairs, 0);
}

// Ctrl+\ typed at the terminal during the dialogue or the save: the quit signal waits until
// the pair is saved, as the hang-up does.
TEST_F(HopinstSaveTest, QuitTypedAtAnyMomentLeavesTheOldPairOrTheNewOneNeverAMix) {
  const NoCoreFiles no_core;
  // The keys are typed once the title screen shows, when the terminal is the installer's own:
  // a quit typed before would go to nobody and only drop the answers typed ahead of it.
  constexpr std::string_view kTitlePrompt = "Hit [ENTER] to continue...";
  // How long the rest of a run at the terminal takes, to the completion screen.
  std::vector<long> took;
  for (int i = 0; i < 5; ++i) {
    testing::PtyProgram sysop(HOPINST_PATH, dir.path());
    ASSERT_TRUE(sysop.wait_for(kTitlePrompt)) << sysop.output();
    const auto begin = Clock::now();
    sysop.type(terminal_answers("0"));
    ASSERT_TRUE(sysop.wait_for("Installation Complete!")) << sysop.output();
    took.push_back(std::chrono::duration_cast<microseconds>(Clock::now() - begin).count());
    ASSERT_EQ(sysop.wait_exit(), 0);
  }
  std::sort(took.begin(), took.end());
  const long run_time = took[took.size() / 2];
  ASSERT_EQ(dir.read("hopgat.dat"), door_setup("0"));

  std::mt19937 random(20261224);
  std::uniform_int_distribution<long> delay(0, run_time * 6 / 5);
  constexpr int kRuns = 100;
  const auto bound = Clock::now() + testing::kRoundsBound;
  int runs = 0, quit = 0, old_pairs = 0, new_pairs = 0;
  std::string saved = "0";
  while (runs < kRuns) {
    ASSERT_LT(Clock::now(), bound) << runs << " of " << kRuns << " runs within the bound";
    const std::string tag = std::to_string(++runs);
    testing::PtyProgram sysop(HOPINST_PATH, dir.path());
    ASSERT_TRUE(sysop.wait_for(kTitlePrompt)) << sysop.output();
    const auto begin = Clock::now();
    sysop.type(terminal_answers(tag));
    std::this_thread::sleep_until(begin + microseconds(delay(random)));
    sysop.type("\x1c");  // Ctrl+\ .
    // Well before the wait's own limit, after which it would kill the installer itself.
    const auto quit_at = Clock::now();
    const int status = sysop.wait_exit(std::chrono::milliseconds(8000));
    ASSERT_LT(Clock::now() - quit_at, std::chrono::seconds(5)) << "run " << runs << " hung";
    ASSERT_TRUE(status == -1 || status == 0) << "run " << runs << ": " << status;
    if (status == -1) ++quit;

    const Pair pair = pair_after(dir.read("hopgat.dat"), dir.read("BOARDID.CFG"), saved, tag);
    ASSERT_NE(pair, Pair::Mixed) << "run " << runs << " (before it: " << saved << ")";
    if (pair == Pair::Old) {
      ++old_pairs;
    } else {
      ++new_pairs;
      saved = tag;
    }
    ASSERT_EQ(names_in(dir.path()), kSavedNames) << "run " << runs;
  }
  std::cout << runs << " runs (clean run " << run_time << " us): " << quit << " quit, old pair "
            << old_pairs << ", new pair " << new_pairs << "\n";
  EXPECT_GT(quit, 0);
  EXPECT_GT(old_pairs, 0);
  EXPECT_GT(new_pairs, 0);
}

// A stop (Ctrl+Z at a shell, SIGTSTP) during the save waits until the pair is saved: whenever
// the installer stands stopped, the pair is whole and no mark is left. Continued, it ends.
TEST_F(HopinstSaveTest, StopAtAnyMomentFindsTheOldPairOrTheNewOneNeverAMix) {
  const std::string in = scratch / "in";
  const std::string out = scratch / "out";
  // LeakSanitizer's check at the end stops the program with ptrace and waits for the stop
  // that its attach queued; a SIGCONT sent while the program stands stopped by job control
  // at that moment discards that queued stop (as any continue discards pending stops), and
  // the check then waits for ever while the program spins waiting for the check. These runs,
  // timed and stopped, go without it; the other tests check hopinst's leaks.
  const long run_time = clean_run_time(in, out, /*leak_check=*/false);

  std::mt19937 random(20261225);
  std::uniform_int_distribution<long> delay(0, run_time * 6 / 5);
  constexpr int kRuns = 100;
  const auto bound = Clock::now() + testing::kRoundsBound;
  int runs = 0, stopped = 0, stopped_with_new = 0;
  std::string saved = "0";
  while (runs < kRuns) {
    ASSERT_LT(Clock::now(), bound) << runs << " of " << kRuns << " runs within the bound";
    const std::string tag = std::to_string(++runs);
    testing::write_host_file(in, answers(tag));
    testing::ChildProcess run = start(in, out, /*leak_check=*/false);
    std::this_thread::sleep_for(microseconds(delay(random)));
    ::kill(run.pid(), SIGTSTP);
    std::optional<int> ended = run.wait_raw_for(kRunBound, /*or_stop=*/true);
    ASSERT_TRUE(ended) << "run " << runs << " neither stopped nor ended";
    int status = *ended;
    if (WIFSTOPPED(status)) {
      ++stopped;
      const Pair pair = pair_after(dir.read("hopgat.dat"), dir.read("BOARDID.CFG"), saved, tag);
      ASSERT_NE(pair, Pair::Mixed) << "run " << runs << " stopped (before it: " << saved << ")";
      if (pair == Pair::New) ++stopped_with_new;
      ASSERT_EQ(names_in(dir.path()), kSavedNames) << "run " << runs << " stopped";
      ::kill(run.pid(), SIGCONT);
      ended = run.wait_raw_for(kRunBound);
      ASSERT_TRUE(ended) << "run " << runs << " did not end once continued";
      status = *ended;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << runs << ": " << status;
    ASSERT_EQ(dir.read("hopgat.dat"), door_setup(tag)) << "run " << runs;
    ASSERT_EQ(dir.read("BOARDID.CFG"), board_identity(tag)) << "run " << runs;
    saved = tag;
  }
  std::cout << runs << " runs (clean run " << run_time << " us): " << stopped << " stopped, "
            << stopped_with_new << " of them with the new pair\n";
  EXPECT_GT(stopped, 0);
}

// A kill cannot be held off. Whatever it leaves, a pair whole or not, a mixed pair always
// comes with the mark, and the mark is always told by the next hopinst and hopgat --check;
// the next whole save removes it. The kills are aimed around the moment of the save: one
// that found the old pair came too early, one that found the new pair too late.
TEST_F(HopinstSaveTest, KillAtAnyMomentLeavesAWholePairOrTheMarkThatTellsOfIt) {
  const std::string in = scratch / "in";
  const std::string out = scratch / "out";
  const long run_time = clean_run_time(in, out);

  std::mt19937 random(20261226);
  const long step = std::max(run_time / 100, 5L);
  std::uniform_int_distribution<long> jitter(-4 * step, 4 * step);
  long aim = run_time * 9 / 10;
  constexpr int kRuns = 150;
  const auto bound = Clock::now() + testing::kRoundsBound;
  int runs = 0, killed = 0, old_pairs = 0, new_pairs = 0, mixed = 0, marks = 0;
  std::string old_setup = dir.read("hopgat.dat");
  std::string old_board = dir.read("BOARDID.CFG");
  while (runs < kRuns) {
    ASSERT_LT(Clock::now(), bound) << runs << " of " << kRuns << " runs within the bound";
    const std::string tag = std::to_string(++runs);
    testing::write_host_file(in, answers(tag));
    testing::ChildProcess run = start(in, out);
    std::this_thread::sleep_for(microseconds(std::max(0L, aim + jitter(random))));
    ::kill(run.pid(), SIGKILL);
    const int status = wait_for(run, SIGKILL);
    ASSERT_TRUE(status == -1 || status == 0) << "run " << runs << ": " << status;
    if (status == -1) ++killed;

    const std::string setup = dir.read("hopgat.dat");
    const std::string board = dir.read("BOARDID.CFG");
    const bool mark = fs::exists(fs::symlink_status(dir / "hopinst.sav"));
    // Each file is the earlier one or this run's.
    ASSERT_TRUE(setup == old_setup || setup == door_setup(tag)) << "run " << runs;
    ASSERT_TRUE(board == old_board || board == board_identity(tag)) << "run " << runs;
    const bool setup_new = setup == door_setup(tag) && setup != old_setup;
    const bool board_new = board == board_identity(tag) && board != old_board;
    if (setup_new != board_new) {
      ++mixed;
      ASSERT_TRUE(mark) << "run " << runs << " left a mixed pair without the mark";
    } else if (setup_new) {
      ++new_pairs;
      aim -= step;
    } else {
      ++old_pairs;
      aim += step;
    }
    if (status == 0) {
      ASSERT_FALSE(mark) << "run " << runs << " ended its save with the mark still there";
    }
    if (mark) {
      ++marks;
      expect_mark_told("run " + std::to_string(runs));
    }
    std::set<std::string> expected = kSavedNames;
    if (mark) expected.insert("hopinst.sav");
    ASSERT_EQ(names_but_temporaries(dir.path()), expected) << "run " << runs;
    old_setup = setup;
    old_board = board;
  }
  std::cout << runs << " runs (clean run " << run_time << " us): " << killed << " killed, old pair "
            << old_pairs << ", new pair " << new_pairs << ", mixed " << mixed << ", mark left "
            << marks << "\n";
  EXPECT_GT(killed, 0);

  // The next whole save leaves the pair and no mark, and --check finds none.
  EXPECT_EQ(install(answers("last")).exit_status, 0);
  EXPECT_EQ(names_in(dir.path()), kSavedNames);
  const testing::ProgramResult check =
      testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
  EXPECT_NE(check.out.find("hopgat: ok: no hopinst.sav in the door directory"), std::string::npos)
      << check.out;
}

// The kill at each step of the save that a kill can come between: strace kills the installer
// at its n-th call of one kind (flush, rename, unlink), for each kind and each n until a run
// gets through, each run after a whole save. Before the first rename the old pair stands,
// with the mark once it is made; between the two renames the pair is mixed, and the mark
// tells; after the second, the new pair stands, with the mark until it is removed.
TEST_F(HopinstSaveTest, KillBetweenAnyTwoStepsOfTheSaveIsToldUntilTheNextSave) {
  if (::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace on this host";
  int kills = 0, mixed = 0, marks = 0;
  // strace counts the calls of each kind apart.
  for (const char* calls : {"fsync,fdatasync", "rename,renameat,renameat2", "unlink,unlinkat"}) {
    bool got_through = false;
    for (int n = 1; n <= 20 && !got_through; ++n) {
      const std::string before = std::to_string(n) + "w";
      ASSERT_EQ(install(answers(before)).exit_status, 0);
      ASSERT_EQ(names_in(dir.path()), kSavedNames);
      const std::string tag = std::to_string(n);
      const testing::ProgramResult traced = testing::run_program(
          "/usr/bin/env", dir.path(), answers(tag),
          // LeakSanitizer, in a sanitized build, cannot look at a traced process.
          {"ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-e",
           std::string("trace=") + calls, "-e",
           std::string("inject=") + calls + ":signal=KILL:when=" + tag, HOPINST_PATH});
      const std::string context = std::string("killed at call ") + tag + " of " + calls;
      const bool mark = fs::exists(fs::symlink_status(dir / "hopinst.sav"));
      const Pair pair = pair_after(dir.read("hopgat.dat"), dir.read("BOARDID.CFG"), before, tag);
      if (pair == Pair::Mixed) {
        ++mixed;
        EXPECT_TRUE(mark) << context;
      }
      if (mark) {
        ++marks;
        expect_mark_told(context);
      }
      got_through = traced.exit_status == 0;
      if (got_through) {
        EXPECT_EQ(pair, Pair::New) << context;
        EXPECT_FALSE(mark) << context;
      } else {
        ++kills;
        EXPECT_EQ(traced.exit_status, -1) << context << ": " << traced.out;
      }
    }
    EXPECT_TRUE(got_through) << calls;
  }
  std::cout << kills << " kills: mixed pair " << mixed << ", mark left " << marks << "\n";
  EXPECT_GE(mixed, 1) << "a kill between the two renames";
  EXPECT_GE(marks, 3) << "before, between and after the renames";
  // The whole save after the last kill left no mark.
  EXPECT_EQ(names_in(dir.path()), kSavedNames);
}

// A name planted where the mark goes: nothing is written through it, and the save is refused
// before anything is put in place.
TEST_F(HopinstSaveTest, PlantedNameOfTheMarkRefusesTheSaveAndIsNotWrittenThrough) {
  testing::TempDir elsewhere;
  const std::string target = elsewhere / "target";
  dir.write("hopgat.dat", door_setup("0"));
  dir.write("BOARDID.CFG", board_identity("0"));
  for (const char* planted : {"link to a file", "dangling link", "directory", "fifo"}) {
    const std::string what = planted;
    fs::remove_all(dir / "hopinst.sav");
    fs::remove_all(target);
    if (what == "link to a file") elsewhere.write("target", "theirs\r\n");
    if (what == "link to a file" || what == "dangling link") {
      fs::create_symlink(target, dir / "hopinst.sav");
    } else if (what == "directory") {
      dir.make_dir("hopinst.sav");
    } else {
      ASSERT_EQ(::mkfifo((dir / "hopinst.sav").c_str(), 0600), 0);
    }
    const testing::ProgramResult result = install(answers("1"));
    EXPECT_EQ(result.exit_status, 1) << what << ": " << result.out;
    EXPECT_NE(result.out.find("\nHOPINST stopped: Path/File access error (75): hopinst.sav (" +
                              fs::canonical(dir.path()).string() + "/hopinst.sav)\n"),
              std::string::npos)
        << what << ": " << result.out;
    EXPECT_EQ(dir.read("hopgat.dat"), door_setup("0")) << what;
    EXPECT_EQ(dir.read("BOARDID.CFG"), board_identity("0")) << what;
    if (what == "link to a file") {
      EXPECT_EQ(elsewhere.read("target"), "theirs\r\n");
    } else if (what == "dangling link") {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }
  }
}

// The mark is owner-only, whatever the process's file mode mask lets others have.
TEST_F(HopinstSaveTest, MarkOfAKilledSaveIsOwnerOnly) {
  if (::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace on this host";
  const std::string calls = "rename,renameat,renameat2";
  const testing::ProgramResult traced = testing::run_program(
      "/bin/sh", dir.path(), answers("1"),
      {"-c", "umask 0; exec strace -f -qq -o /dev/null -e trace=" + calls + " -e inject=" + calls +
                 ":signal=KILL:when=1 " + HOPINST_PATH});
  EXPECT_EQ(traced.exit_status, -1);
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "hopinst.sav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// What stands in the door directory in place of one of the setup files.
enum class Planted { LinkToFile, DanglingLink, LinkToDirectory, LinkToFifo, LinkToDevice };

struct PlantedCase {
  const char* name;  // the setup file planted
  Planted planted;
};

std::string case_name(const PlantedCase& c) {
  std::string name = c.name[0] == 'h' ? "Setup" : "BoardId";
  switch (c.planted) {
    case Planted::LinkToFile:
      return name + "LinkToFile";
    case Planted::DanglingLink:
      return name + "DanglingLink";
    case Planted::LinkToDirectory:
      return name + "LinkToDirectory";
    case Planted::LinkToFifo:
      return name + "LinkToFifo";
    case Planted::LinkToDevice:
      return name + "LinkToDevice";
  }
  return name;
}

class HopinstPlantedTest : public HopinstSaveTest,
                           public ::testing::WithParamInterface<PlantedCase> {
 protected:
  testing::TempDir elsewhere;  // where the links lead
};

// A link to a regular file is followed and that file replaced, the link kept; any other link
// fails the save before anything is put in place: both earlier files stay, and nothing is
// created through the link.
TEST_P(HopinstPlantedTest, LinkToARegularFileIsFollowedAnyOtherFailsTheWholeSave) {
  const PlantedCase& c = GetParam();
  const std::string other = std::string(c.name) == "hopgat.dat" ? "BOARDID.CFG" : "hopgat.dat";
  dir.write(other, "earlier other\r\n");
  const std::string target = elsewhere / "target";
  switch (c.planted) {
    case Planted::LinkToFile:
      elsewhere.write("target", "earlier linked\r\n");
      break;
    case Planted::DanglingLink:
      break;
    case Planted::LinkToDirectory:
      elsewhere.make_dir("target");
      break;
    case Planted::LinkToFifo:
      ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
      break;
    case Planted::LinkToDevice:
      break;
  }
  fs::create_symlink(c.planted == Planted::LinkToDevice ? "/dev/null" : target, dir / c.name);

  const testing::ProgramResult result = install(answers("1"));
  const std::string& planted_content =
      std::string(c.name) == "hopgat.dat" ? door_setup("1") : board_identity("1");
  EXPECT_TRUE(fs::is_symlink(dir / c.name)) << "the link stays a link";
  if (c.planted == Planted::LinkToFile) {
    EXPECT_EQ(result.exit_status, 0) << result.out;
    EXPECT_EQ(elsewhere.read("target"), planted_content);
    EXPECT_EQ(dir.read(other), other == "hopgat.dat" ? door_setup("1") : board_identity("1"));
  } else {
    EXPECT_EQ(result.exit_status, 1) << result.out;
    EXPECT_NE(
        result.out.find(std::string("\nHOPINST stopped: Path/File access error (75): ") + c.name +
                        " (" + fs::canonical(dir.path()).string() + "/" + c.name + ")\n"),
        std::string::npos)
        << result.out;
    EXPECT_EQ(dir.read(other), "earlier other\r\n");
    // Nothing was made or put where the link leads.
    switch (c.planted) {
      case Planted::DanglingLink:
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        break;
      case Planted::LinkToDirectory:
        EXPECT_TRUE(fs::is_empty(target));
        break;
      case Planted::LinkToFifo:
        EXPECT_TRUE(fs::is_fifo(target));
        break;
      default:
        break;
    }
  }
  EXPECT_EQ(names_in(dir.path()), kSavedNames);
}

INSTANTIATE_TEST_SUITE_P(Table, HopinstPlantedTest,
                         ::testing::Values(PlantedCase{"hopgat.dat", Planted::LinkToFile},
                                           PlantedCase{"BOARDID.CFG", Planted::LinkToFile},
                                           PlantedCase{"hopgat.dat", Planted::DanglingLink},
                                           PlantedCase{"BOARDID.CFG", Planted::DanglingLink},
                                           PlantedCase{"hopgat.dat", Planted::LinkToDirectory},
                                           PlantedCase{"BOARDID.CFG", Planted::LinkToFifo},
                                           PlantedCase{"BOARDID.CFG", Planted::LinkToDevice}),
                         [](const ::testing::TestParamInfo<PlantedCase>& param) {
                           return case_name(param.param);
                         });

// What the save asks of the disk, as strace sees the built program: each setup file reaches
// the disk before it takes its name, and the directory after each rename, so that the mark's
// removal cannot reach the disk before them.
TEST_F(HopinstSaveTest, EachFileIsFlushedBeforeItsRenameAndTheDirectoryAfter) {
  HOPGATE_POSIX_PROGRAMS_ONLY("strace");
  const std::optional<testing::TracedRun> traced =
      testing::trace_disk_calls(HOPINST_PATH, dir.path(), answers("1"), {{dir.path(), "DOOR"}});
  if (!traced) GTEST_SKIP() << "no strace here (apt-get install strace)";
  ASSERT_EQ(traced->exit_status, 0) << traced->out;
  // The mark of a save under way is on the disk first.
  EXPECT_EQ(traced->calls,
            (std::vector<std::string>{"flush DOOR/hopinst.sav", "flush DOOR", "flush DOOR/TMP",
                                      "rename DOOR/hopgat.dat", "flush DOOR", "flush DOOR/TMP",
                                      "rename DOOR/BOARDID.CFG", "flush DOOR"}));
  EXPECT_EQ(dir.read("hopgat.dat"), door_setup("1"));
  EXPECT_EQ(dir.read("BOARDID.CFG"), board_identity("1"));
}

TEST_F(HopinstSaveTest, LastAnswerWithoutALineEndStillSaves) {
  const testing::ProgramResult result = install(answers("1", false));
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_NE(result.out.find("Installation Complete! Enjoy using Hopgate!"), std::string::npos);
  EXPECT_EQ(dir.read("hopgat.dat"), door_setup("1"));
  EXPECT_EQ(dir.read("BOARDID.CFG"), board_identity("1"));
}

// An earlier hopgat.dat of a gigabyte (sparse, so that no gigabyte is written): the save keeps
// it without reading it, in a few megabytes under an address space far smaller than the file,
// and leaves the new pair and nothing else.
TEST_F(HopinstSaveTest, EarlierSetupOfAGigabyteIsKeptWithoutBeingRead) {
  dir.write("hopgat.dat", "");
  fs::resize_file(dir / "hopgat.dat", std::uintmax_t{1} << 30);
  dir.write("BOARDID.CFG", board_identity("0"));
  testing::Limits limits;
  // The sanitizers' shadow memory needs far more address space.
  if (!testing::kSanitizedPrograms) limits.address_space = std::size_t{256} << 20;
  const testing::LimitedResult result =
      testing::run_limited(HOPINST_PATH, dir.path(), {}, limits, {answers("1"), 0, 'x', ""});
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.out.substr(result.out.size() - 300) << result.err;
  EXPECT_EQ(dir.read("hopgat.dat"), door_setup("1"));
  EXPECT_EQ(dir.read("BOARDID.CFG"), board_identity("1"));
  EXPECT_EQ(names_in(dir.path()), kSavedNames);
  if (!testing::kSanitizedPrograms) {
    EXPECT_LT(result.max_rss_kib, 16 * 1024);
  }
}

// The disk full at any moment of the save, from before its first temporary to after its mark:
// the old pair whole or the new one, and no mark of a split that is not there. With room for
// the mark and no more, the failure comes when the setup's content is written.
TEST_F(HopinstSaveTest, FullDiskLeavesAWholePairAndNoMark) {
  HOPGATE_POSIX_PROGRAMS_ONLY("a tmpfs disk");
  testing::TempDir door;
  testing::SmallDisk disk(door.path(), 256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small disk here (needs root)";
  door.make_dir("PCB");
  door.write("PCB/PCBOARD.DAT", testing::PcbDatBuilder().text());
  bool failed_at_the_content = false;
  for (const std::size_t room : {0, 4096, 8192, 12288, 16384, 65536}) {
    SCOPED_TRACE(room);
    // Each run starts from the old pair.
    std::filesystem::remove(door / "filler");
    door.write("hopgat.dat", door_setup("0"));
    door.write("BOARDID.CFG", board_identity("0"));
    disk.fill("filler", room);
    const testing::ProgramResult result =
        testing::run_program(HOPINST_PATH, door.path(), answers("1"));
    const Pair pair = pair_after(door.read("hopgat.dat"), door.read("BOARDID.CFG"), "0", "1");
    if (result.exit_status == 0) {
      EXPECT_EQ(pair, Pair::New);
    } else {
      EXPECT_EQ(result.exit_status, 1) << result.out;
      EXPECT_EQ(pair, Pair::Old) << result.out;
      EXPECT_NE(result.out.find("HOPINST stopped: Disk full (61): "), std::string::npos)
          << result.out;
      failed_at_the_content = failed_at_the_content ||
                              result.out.find("Disk full (61): hopgat.dat (") != std::string::npos;
    }
    EXPECT_FALSE(door.exists("hopinst.sav")) << result.out;
    std::set<std::string> left = names_in(door.path());
    left.erase("filler");
    EXPECT_EQ(left, kSavedNames);
  }
  EXPECT_TRUE(failed_at_the_content);
}

}  // namespace
}  // namespace hopgate
