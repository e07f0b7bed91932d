// The built hopgat as the nodes of a multi-node board: several at once on one log, in one door
// directory or in door directories of their own, each with its own serial line; a node stopped
// or killed while it holds the log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "tests/support/program_host.h"
#include "tests/support/pty.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::regex kEntry(
    "\\*{36}\r\nProgram Used:\r\nTime: [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n"
    "Date: [0-9]{2}-[0-9]{2}-[0-9]{4}\r\nUsed By: ([A-Z0-9]+) smith\r\n\\*{36}\r\n");

std::string old_log(std::size_t size) {
  std::string log = "an old entry\r\n\x1A";
  while (log.size() < size) log += static_cast<char>(log.size() * 7 % 256);
  return log;
}

// The callers of the entries at the head of `log` that fill it up to `old` at its end, by
// name and count; empty with `whole` false when the log is not entries over `old`.
std::map<std::string, int> entries_over(const std::string& log, const std::string& old,
                                        bool* whole) {
  std::map<std::string, int> callers;
  *whole = false;
  if (log.size() < old.size() || log.compare(log.size() - old.size(), old.size(), old) != 0) {
    return callers;
  }
  const std::string head = log.substr(0, log.size() - old.size());
  std::size_t at = 0;
  std::smatch match;
  while (at < head.size()) {
    const std::string rest = head.substr(at);
    if (!std::regex_search(rest, match, kEntry, std::regex_constants::match_continuous)) {
      return callers;
    }
    ++callers[match[1]];
    at += static_cast<std::size_t>(match.length(0));
  }
  *whole = true;
  return callers;
}

// Whether the process `pid` holds a write lock on the file `lock_path`. The kernel lists each
// descriptor's locks in /proc/PID/fdinfo (an open file description lock shows no process in
// F_GETLK or /proc/locks), with the file's device and inode.
bool holds_lock(pid_t pid, const std::string& lock_path) {
  struct stat lock_file {};
  if (::stat(lock_path.c_str(), &lock_file) != 0) return false;
  char inode[32];
  std::snprintf(inode, sizeof inode, ":%lu ", static_cast<unsigned long>(lock_file.st_ino));
  std::error_code error;
  for (const auto& entry :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fdinfo", error)) {
    struct stat fd_file {};
    if (::stat(("/proc/" + std::to_string(pid) + "/fd/" + entry.path().filename().string()).c_str(),
               &fd_file) != 0 ||
        fd_file.st_dev != lock_file.st_dev || fd_file.st_ino != lock_file.st_ino) {
      continue;
    }
    std::ifstream info(entry.path());
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("lock:", 0) == 0 && line.find(" WRITE ") != std::string::npos &&
          line.find(inode) != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

// One node: a door directory with its own board, caller and serial line.
struct Node {
  std::string dir;
  std::string caller;
  std::string log_name;  // as its HOPGAT.DAT names the log
  std::string log_host;  // the host path that name leads to, as the door's lines show it
  std::unique_ptr<testing::PtyPair> line = std::make_unique<testing::PtyPair>();
};

class HopgatNodesTest : public ::testing::Test {
 protected:
  // `count` nodes in door directories of their own under the root, sharing the log in
  // root/log, each naming it another way: by its full path, with a drive letter and
  // backslashes in other case, through a link in the node's directory, and relatively.
  void separate_nodes(int count) {
    root.make_dir("log");
    root.write("log/HOPGAT.LOG", old);
    for (int i = 0; i < count; ++i) {
      Node node;
      node.dir = root / ("node" + std::to_string(i + 1));
      node.caller = "NODE" + std::to_string(i + 1);
      fs::create_directories(node.dir);
      std::string log_name;
      std::string log_host = testing::host_name_of(root / "log/HOPGAT.LOG");
      switch (i % 4) {
        case 0:
          log_name = root / "log/HOPGAT.LOG";
          break;
        case 1:
          log_name = testing::dos_root() + root.path() + "\\LOG\\hopgat.log";
          std::replace(log_name.begin(), log_name.end(), '/', '\\');
          break;
        case 2:
          if (testing::kWindowsPrograms) {
            // Wine shows a Windows program a symbolic link of the host as the file it leads
            // to, never as a link: a name through other directories instead.
            log_name = "..\\node1\\..\\log\\hopgat.log";
          } else {
            fs::create_symlink(root / "log/HOPGAT.LOG", node.dir + "/door.log");
            log_name = "door.log";
            log_host = testing::host_name_of(node.dir + "/door.log");
          }
          break;
        default:
          log_name = "..\\log\\HOPGAT.LOG";
          // A host path keeps the name's dots: it shows where the name was looked for.
          log_host = fs::canonical(node.dir).string() + "/../log/HOPGAT.LOG";
          break;
      }
      write_board(node, log_name);
      node.log_name = log_name;
      node.log_host = log_host;
      nodes.push_back(std::move(node));
    }
  }

  // `count` nodes in the one door directory `root/door`: one setup, so one caller record and
  // one serial line for them all.
  void nodes_in_one_directory(int count) {
    root.make_dir("door");
    root.write("door/HOPGAT.LOG", old);
    Node node;
    node.dir = root / "door";
    node.caller = "SHARED";
    write_board(node, "HOPGAT.LOG");
    nodes.push_back(std::move(node));
    shared_runs = count;
  }

  void write_board(const Node& node, const std::string& log_name) {
    testing::SampleBoard board;
    board.pcboard_dat.serial_device(node.line->designation() + ":");
    board.caller.first_name(node.caller).full_name(node.caller + " smith");
    board.log_answer = "Y";
    board.log_file_name = log_name;
    testing::write_sample_board(node.dir, board);
  }

  // Starts every node at once (in the one directory: `shared_runs` of them), waits for all,
  // and gives their results.
  std::vector<testing::ProgramResult> round() {
    std::vector<std::unique_ptr<testing::StartedProgram>> running;
    std::vector<const Node*> run_nodes;
    for (const Node& node : nodes) {
      for (int i = 0; i < shared_runs; ++i) {
        running.push_back(std::make_unique<testing::StartedProgram>(HOPGAT_PATH, node.dir));
        run_nodes.push_back(&node);
      }
    }
    std::vector<testing::ProgramResult> results;
    for (auto& program : running) results.push_back(program->wait());
    for (const Node& node : nodes) node.line->drain();
    for (std::size_t i = 0; i < results.size(); ++i) {
      // Wine started several times at once now and then ends with status 1 before the
      // program has run at all: no crash report (which every failed run of hopgat writes),
      // and nothing shown or only Wine's own word that it could not start the program
      // ("ShellExecuteEx failed"). Such a start is made again, alone.
      const testing::ProgramResult& result = results[i];
      const std::string said = result.out + result.err;
      const bool wine_refused =
          said.empty() || said.find("ShellExecuteEx failed") != std::string::npos;
      if (testing::kWindowsPrograms && result.exit_status == 1 && wine_refused &&
          !fs::exists(run_nodes[i]->dir + "/HOPGAT.ERR")) {
        results[i] = testing::run_program(HOPGAT_PATH, run_nodes[i]->dir);
        run_nodes[i]->line->drain();
        ++restarted;
      }
    }
    return results;
  }

  // Every file under the root that is not a setup file, log, lock file or drop file.
  std::vector<std::string> leftovers() const {
    static const std::set<std::string> kKnown{"HOPGAT.DAT",  "BOARDID.CFG", "DORINFO1.DEF",
                                              "PCBOARD.DAT", "PCBOARD.SYS", "HOPGAT.LOG",
                                              "hoplog.lck",  "door.log"};
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
      if (entry.is_directory() && !entry.is_symlink()) continue;
      if (kKnown.count(entry.path().filename().string()) == 0) found.push_back(entry.path());
    }
    return found;
  }

  // The crash reports the nodes left, with the directory of each.
  std::string crash_reports() const {
    std::string reports;
    for (const Node& node : nodes) {
      const std::string report = node.dir + "/HOPGAT.ERR";
      if (fs::exists(report)) reports += report + ":\n" + testing::read_host_file(report);
    }
    return reports;
  }

  std::string log_path() const {
    return shared_runs > 1 ? root / "door/HOPGAT.LOG" : root / "log/HOPGAT.LOG";
  }
  std::string lock_path() const { return fs::path(log_path()).parent_path() / "hoplog.lck"; }

  void run_rounds(int rounds) {
    const auto start = Clock::now();
    int runs = 0;
    for (int r = 0; r < rounds; ++r) {
      for (const testing::ProgramResult& result : round()) {
        ++runs;
        ASSERT_EQ(result.exit_status, 0) << "round " << r << "\n"
                                         << result.out << result.err << crash_reports();
        ASSERT_EQ(result.err, "");
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::cout << runs << " runs in " << seconds << " s\n";
    if (testing::kWindowsPrograms) std::cout << restarted << " Wine starts made again\n";
    EXPECT_LT(restarted * 20, runs) << "too many starts failed before hopgat ran";

    bool whole = false;
    const std::map<std::string, int> callers =
        entries_over(testing::read_host_file(log_path()), old, &whole);
    ASSERT_TRUE(whole) << "the log is not whole entries over the old content";
    std::map<std::string, int> expected;
    for (const Node& node : nodes) expected[node.caller] = rounds * shared_runs;
    EXPECT_EQ(callers, expected);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }

  // Starts `node` and stops it with `signal` while it holds the log's lock. Gives the
  // stopped (or killed) program; fails the test when no run could be caught holding it.
  // The run has a process group of its own: the kernel continues every stopped process of a
  // group that becomes orphaned, and the test's group is CTest's, shared with every other
  // test. It is asked whether it holds the lock once the kernel has reported it stopped, not
  // at the moment the stop is sent: a stop sent while the run is inside a system call takes
  // effect only as that call returns.
  std::unique_ptr<testing::StartedProgram> catch_holding(const Node& node, int signal) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      auto program = std::make_unique<testing::StartedProgram>(
          HOPGAT_PATH, node.dir, "", std::vector<std::string>{}, /*own_process_group=*/true);
      const pid_t pid = program->pid();
      if (pid <= 0) break;
      const auto give_up = Clock::now() + std::chrono::seconds(5);
      while (Clock::now() < give_up) {
        if (!holds_lock(pid, lock_path())) continue;
        ::kill(pid, SIGSTOP);
        if (stands_stopped(pid) && holds_lock(pid, lock_path())) {
          if (signal != SIGSTOP) ::kill(pid, signal);
          return program;
        }
        ::kill(pid, SIGCONT);
        break;
      }
      program->wait();
      node.line->drain();
      // That run logged: the old content now lies under its entry.
      old = testing::read_host_file(log_path());
    }
    ADD_FAILURE() << "no run was caught holding the lock";
    return nullptr;
  }

  // Waits, at most 10 s, until the kernel reports the child `pid` stopped or ended; gives
  // whether it stands stopped. The report is left for the child's own wait.
  static bool stands_stopped(pid_t pid) {
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < give_up) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOHANG | WNOWAIT) !=
          0) {
        return false;
      }
      if (info.si_pid == pid) return info.si_code == CLD_STOPPED;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

  // How the stopped holder stands now, for a failure's message.
  std::string holder_state(pid_t pid) const {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t name_end = text.rfind(')');
    const char state =
        name_end != std::string::npos && name_end + 2 < text.size() ? text[name_end + 2] : '?';
    siginfo_t info{};
    const bool continued =
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WCONTINUED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid && info.si_code == CLD_CONTINUED;
    return std::string("the holder's state is ") + state +
           (continued ? ", continued since it was stopped" : "") +
           (holds_lock(pid, lock_path()) ? ", holding the lock" : ", not holding the lock");
  }

  testing::TempDir root;
  std::vector<Node> nodes;
  int shared_runs = 1;
  int restarted = 0;  // Wine starts made again
  std::string old = old_log(64 * 1024);
};

TEST_F(HopgatNodesTest, NodesInOneDoorDirectoryKeepEveryEntryOnce) {
  nodes_in_one_directory(4);
  run_rounds(testing::kWindowsPrograms ? 60 : 200);
}

TEST_F(HopgatNodesTest, NodesOfTheirOwnSharingOneLogKeepEveryEntryOnce) {
  separate_nodes(8);
  run_rounds(100);
}

// A board laid out as PCBoard lays out its nodes: one board tree, a node directory for each
// node with that node's PCBOARD.DAT (item 52 its own line) and the PCBOARD.SYS PCBoard leaves
// there for the node's caller; one door directory for each node, whose HOPGAT.DAT names that
// node's two files, and one usage log beside them for all. Four nodes at once, round after
// round: each caller's banner on that node's line, each drop file in that node's door
// directory, every entry in the log.
TEST_F(HopgatNodesTest, FourNodesOfOneBoardTreeEachGreetTheirCallerAndShareTheLog) {
  constexpr int kNodes = 4;
  constexpr int kRounds = 10;
  root.make_dir("pcb");
  root.make_dir("doors");
  root.make_dir("doors/trivia");
  root.write("doors/trivia/HOPGAT.LOG", old);
  for (int n = 1; n <= kNodes; ++n) {
    const std::string number = std::to_string(n);
    Node node;
    node.dir = root / ("doors/trivia/node" + number);
    node.caller = "CALLER" + number;
    const std::string pcb_node = root / ("pcb/node" + number);
    fs::create_directories(pcb_node);
    fs::create_directories(node.dir);
    testing::SampleBoard board;
    board.pcboard_dat.serial_device(node.line->designation() + ":");
    board.caller.first_name(node.caller).full_name(node.caller + " smith");
    board.log_answer = "Y";
    board.log_file_name = "..\\HOPGAT.LOG";
    board.board_id = "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM" + number + "\r\n";
    testing::write_host_file(pcb_node + "/PCBOARD.DAT", board.pcboard_dat.text());
    testing::write_host_file(pcb_node + "/PCBOARD.SYS", board.caller.bytes());
    testing::write_host_file(
        node.dir + "/HOPGAT.DAT",
        testing::door_setup_text(pcb_node + "/PCBOARD.SYS", pcb_node + "/PCBOARD.DAT", board));
    testing::write_host_file(node.dir + "/BOARDID.CFG", board.board_id);
    nodes.push_back(std::move(node));
  }

  for (int r = 0; r < kRounds; ++r) {
    std::vector<std::unique_ptr<testing::StartedProgram>> running;
    for (const Node& node : nodes) {
      running.push_back(std::make_unique<testing::StartedProgram>(HOPGAT_PATH, node.dir));
    }
    for (std::size_t i = 0; i < running.size(); ++i) {
      testing::ProgramResult result = running[i]->wait();
      // As in round(): a Wine start that never reached the program is made again, alone.
      if (testing::kWindowsPrograms && result.exit_status == 1 && result.out.empty() &&
          result.err.empty() && !fs::exists(nodes[i].dir + "/HOPGAT.ERR")) {
        result = testing::run_program(HOPGAT_PATH, nodes[i].dir);
        ++restarted;
      }
      ASSERT_EQ(result.exit_status, 0) << "round " << r << ", node " << i + 1 << "\n"
                                       << result.out << result.err << crash_reports();
      EXPECT_EQ(result.err, "");
    }
  }
  EXPECT_LT(restarted * 20, kNodes * kRounds) << "too many starts failed before hopgat ran";

  std::string banners;
  for (int r = 0; r < kRounds; ++r) {
    banners +=
        "`Hopgate!'      Version 4.6 Beta 11/25/90 13:54:40\r\n"
        " \r\n \r\n \r\n \r\n \r\n \r\n"
        "Door Now Loading!\r\n";
  }
  for (int n = 1; n <= kNodes; ++n) {
    const Node& node = nodes[static_cast<std::size_t>(n - 1)];
    const std::string number = std::to_string(n);
    EXPECT_EQ(node.line->read_all(), banners) << "node " << n << "'s line";
    EXPECT_EQ(testing::read_host_file(node.dir + "/DORINFO1.DEF"),
              "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM" + number +
                  "\r\n2400  BAUD,N,8,1\r\n0\r\n" + node.caller +
                  "\r\nsmith\r\nUnused, Line\r\n1\r\n20\r\n 45 \r\n");
  }
  bool whole = false;
  const std::map<std::string, int> callers =
      entries_over(testing::read_host_file(root / "doors/trivia/HOPGAT.LOG"), old, &whole);
  ASSERT_TRUE(whole) << "the log is not whole entries over the old content";
  EXPECT_EQ(
      callers,
      (std::map<std::string, int>{
          {"CALLER1", kRounds}, {"CALLER2", kRounds}, {"CALLER3", kRounds}, {"CALLER4", kRounds}}));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(HopgatNodesTest, StoppedHolderMakesTheOthersWaitTheirBoundThenEndWithThree) {
  HOPGATE_POSIX_PROGRAMS_ONLY("the holder is found by its POSIX record lock and stopped by signal");
  old = old_log(std::size_t{32} << 20);  // a copy long enough to be caught in
  separate_nodes(4);
  ASSERT_EQ(testing::run_program(HOPGAT_PATH, nodes[0].dir).exit_status, 0);  // the lock file
  nodes[0].line->drain();
  old = testing::read_host_file(log_path());

  auto stopped = catch_holding(nodes[0], SIGSTOP);
  ASSERT_NE(stopped, nullptr);
  const std::string held_log = testing::read_host_file(log_path());
  const auto start = Clock::now();
  std::vector<std::unique_ptr<testing::StartedProgram>> waiting;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    waiting.push_back(std::make_unique<testing::StartedProgram>(HOPGAT_PATH, nodes[i].dir));
  }
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    const testing::ProgramResult result = waiting[i]->wait();
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(result.exit_status, 3) << result.out << result.err << holder_state(stopped->pid());
    EXPECT_GE(waited, 29.5) << holder_state(stopped->pid());
    EXPECT_LT(waited, 40.0);
    // The log as this node's setup names it and where that leads, as --check shows it.
    const std::string busy = "Usage log busy, no entry made: " + nodes[i + 1].log_name + " (" +
                             nodes[i + 1].log_host +
                             ") was held by another run for 30 seconds, taking the lock file "
                             "hoplog.lck beside the usage log named on line 4 of HOPGAT.DAT";
    EXPECT_NE(result.out.find(busy), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "hopgat: " + busy + "\n");
    EXPECT_TRUE(fs::exists(nodes[i + 1].dir + "/DORINFO1.DEF")) << "the door can run";
  }
  // Compared whole, not shown: a difference of two logs of 32 MB is more than a test may print.
  EXPECT_TRUE(testing::read_host_file(log_path()) == held_log)
      << "the waiting nodes changed the log";

  ::kill(stopped->pid(), SIGCONT);
  EXPECT_EQ(stopped->wait().exit_status, 0);
  bool whole = false;
  const auto callers = entries_over(testing::read_host_file(log_path()), old, &whole);
  EXPECT_TRUE(whole);
  EXPECT_EQ(callers, (std::map<std::string, int>{{"NODE1", 1}}));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(HopgatNodesTest, KilledHolderLetsTheNextRunGoOnAtOnce) {
  HOPGATE_POSIX_PROGRAMS_ONLY("the holder is found by its POSIX record lock and killed by signal");
  old = old_log(std::size_t{32} << 20);
  separate_nodes(2);
  ASSERT_EQ(testing::run_program(HOPGAT_PATH, nodes[0].dir).exit_status, 0);
  nodes[0].line->drain();
  old = testing::read_host_file(log_path());

  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto killed = catch_holding(nodes[0], SIGKILL);
    ASSERT_NE(killed, nullptr);
    EXPECT_EQ(killed->wait().exit_status, -1);
    const std::string after_kill = testing::read_host_file(log_path());
    bool whole = false;
    auto callers = entries_over(after_kill, old, &whole);
    ASSERT_TRUE(whole) << "the killed run broke the log";
    ASSERT_LE(callers["NODE1"], 1);

    const auto start = Clock::now();
    const testing::ProgramResult next = testing::run_program(HOPGAT_PATH, nodes[1].dir);
    nodes[1].line->drain();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "the next run waited";
    EXPECT_EQ(next.exit_status, 0) << next.out << next.err;
    callers = entries_over(testing::read_host_file(log_path()), after_kill, &whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(callers, (std::map<std::string, int>{{"NODE2", 1}}));
    // The killed node's next run removes what it left in its own directory.
    ASSERT_EQ(testing::run_program(HOPGAT_PATH, nodes[0].dir).exit_status, 0);
    nodes[0].line->drain();
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    old = testing::read_host_file(log_path());
  }
}

}  // namespace
}  // namespace hopgate
