// Side-by-side figures for the built hopgat, in one run:
//  1. a whole door run (the sample board, a pseudo-terminal as the caller's line, logging on)
//     against the bare start and exit of a minimal program built the same way: median wall
//     time and median peak memory of each, and their ratios; and the same run with logging
//     off against /bin/true;
//  2. a logging run on logs of 1, 10 and 100 MB against the same work done by the system's
//     own tools: cp LOG hoplog.hol && cat hoplog.wai hoplog.hol > LOG && rm hoplog.hol
//     hoplog.wai (with the entry file written first, as the door writes it), the same with the
//     new log put in place by a rename, and the same again flushed to the disk before the
//     rename and its directory after, as the door does it.
//  3. nodes of a multi-node board, 1, 2, 4 and 8, each in a door directory of its own with its
//     own line, all logging to one log at once, against the same nodes each logging to a log
//     of its own: runs a second, and the entries that reached the logs.
// Run: build/bench/hopgate_bench [DIRECTORY] [RUNS] [HOPGAT]. The logs are made in a new
// directory inside DIRECTORY (default: the current directory), so that they sit on that disk.
// HOPGAT (default: the one built here) is the program measured, such as an earlier build.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/pty.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using hopgate::testing::write_host_file;

struct Run {
  double ms = 0;
  long peak_kb = 0;  // ru_maxrss of the child
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "hopgate_bench: %s\n", what.c_str());
  std::exit(1);
}

// Runs the program in the current directory through measure_run and gives its figures.
Run run(const std::vector<std::string>& args) {
  std::vector<char*> argv = {const_cast<char*>(MEASURE_RUN_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) fail("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    fail("cannot start " MEASURE_RUN_PATH);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  char text[128] = {};
  std::size_t got = 0;
  for (ssize_t n;
       got + 1 < sizeof text && (n = ::read(out[0], text + got, sizeof text - 1 - got)) > 0;) {
    got += static_cast<std::size_t>(n);
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  Run result;
  int exit_status = -1;
  if (std::sscanf(text, "%lf %ld %d", &result.ms, &result.peak_kb, &exit_status) != 3 ||
      exit_status != 0) {
    fail(args.back() + " failed");
  }
  return result;
}

template <class T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Takes whatever the door sent the caller, so that the line never fills.
void drain(const hopgate::testing::PtyPair& line) {
  char buffer[4096];
  pollfd p{line.master_fd(), POLLIN, 0};
  while (::poll(&p, 1, 0) > 0 && ::read(line.master_fd(), buffer, sizeof buffer) > 0) {
  }
}

void write_log(const std::string& path, std::size_t size) {
  std::string block(std::size_t{1} << 20, '\0');
  unsigned state = 1;
  for (char& c : block) {
    state = state * 1103515245U + 12345U;
    c = static_cast<char>(state >> 16);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::size_t done = 0; done < size; done += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
  }
}

// Runs `program` in `dir` to its end; gives its exit status.
int run_in(const std::string& program, const std::string& dir) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0 || ::dup2(null_fd, 1) < 0 || ::dup2(null_fd, 2) < 0 ||
        ::chdir(dir.c_str()) != 0) {
      ::_exit(126);
    }
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t count_entries(const std::string& log) {
  std::size_t count = 0;
  for (std::size_t at = log.find("Program Used:"); at != std::string::npos;
       at = log.find("Program Used:", at + 1)) {
    ++count;
  }
  return count;
}

struct NodesFigures {
  double runs_per_second = 0;
  std::size_t kept = 0;
  bool all_ended_with_0 = true;
};

// `nodes` door directories under `work`, each running the door `runs` times in a row, all at
// once. With `own_logs` false they share `work`/shared/NODES.LOG; with it true each has a log
// of its own in a directory of its own (so a lock of its own too), the most that any lock on
// one log could let them reach. Gives the runs a second and the entries that reached the logs.
NodesFigures nodes_at_once(const std::string& program, const std::string& work, int nodes, int runs,
                           bool own_logs) {
  std::vector<std::unique_ptr<hopgate::testing::PtyPair>> lines;
  std::vector<std::string> dirs;
  std::vector<std::string> logs;
  for (int n = 0; n < nodes; ++n) {
    const std::string shared = work + "/shared" + (own_logs ? std::to_string(n) : "");
    fs::create_directories(shared);
    const std::string log = shared + "/NODES.LOG";
    if (logs.empty() || own_logs) {
      write_host_file(log, std::string(20, '*') + "\r\nan earlier entry\r\n");
      logs.push_back(log);
    }
    lines.push_back(std::make_unique<hopgate::testing::PtyPair>());
    hopgate::testing::SampleBoard board;
    board.log_answer = "Y";
    board.log_file_name = log;
    board.pcboard_dat.serial_device(lines.back()->device() + ":");
    dirs.push_back(work + "/node" + std::to_string(n));
    hopgate::testing::write_sample_board(dirs.back(), board);
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> drivers;
  for (int n = 0; n < nodes; ++n) {
    pid_t pid = ::fork();
    if (pid == 0) {
      int failed = 0;
      for (int i = 0; i < runs; ++i) {
        if (run_in(program, dirs[static_cast<std::size_t>(n)]) != 0) ++failed;
        drain(*lines[static_cast<std::size_t>(n)]);
      }
      ::_exit(failed == 0 ? 0 : 1);
    }
    drivers.push_back(pid);
  }
  NodesFigures figures;
  for (pid_t pid : drivers) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) figures.all_ended_with_0 = false;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.runs_per_second = nodes * runs / seconds;
  for (const std::string& log : logs) {
    figures.kept += count_entries(hopgate::testing::read_host_file(log));
  }
  return figures;
}

// The door's log entry and the join, by the system's tools.
constexpr const char* kSystemTools =
    "printf '%s\\r\\n' '************************************' 'Program Used:' "
    "'Time: 12:00:00' 'Date: 01-01-2024' 'Used By: JOHN smith' "
    "'************************************' > hoplog.wai && "
    "cp SYSTEM.LOG hoplog.hol && cat hoplog.wai hoplog.hol > SYSTEM.LOG && "
    "rm hoplog.hol hoplog.wai";
// The same, but the log replaced by a rename of a complete new file, as hopgat replaces it,
// so that a run cut off at any moment leaves the old log or the new one. On ext4 a rename
// over a file starts writing the new file's data out first.
constexpr const char* kSystemToolsRename =
    "printf '%s\\r\\n' '************************************' 'Program Used:' "
    "'Time: 12:00:00' 'Date: 01-01-2024' 'Used By: JOHN smith' "
    "'************************************' > hoplog.wai && "
    "cp RENAMED.LOG hoplog.hol && cat hoplog.wai hoplog.hol > RENAMED.new && "
    "mv RENAMED.new RENAMED.LOG && rm hoplog.hol hoplog.wai";
// The same again, the new log flushed to the disk before the rename and the directory after,
// as hopgat keeps its log (coreutils' sync with names calls fsync on each).
constexpr const char* kSystemToolsDurable =
    "printf '%s\\r\\n' '************************************' 'Program Used:' "
    "'Time: 12:00:00' 'Date: 01-01-2024' 'Used By: JOHN smith' "
    "'************************************' > hoplog.wai && "
    "cp DURABLE.LOG hoplog.hol && cat hoplog.wai hoplog.hol > DURABLE.new && sync DURABLE.new && "
    "mv DURABLE.new DURABLE.LOG && sync . && rm hoplog.hol hoplog.wai";

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::absolute(argv[1]) : fs::current_path();
  const int runs = argc > 2 ? std::atoi(argv[2]) : 201;
  const std::string hopgat = argc > 3 ? fs::absolute(argv[3]).string() : HOPGAT_PATH;
  std::string pattern = (base / "hopgate-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a directory in " + base.string());
  const std::string work = pattern;

  hopgate::testing::PtyPair line;
  hopgate::testing::SampleBoard board;
  board.log_answer = "Y";
  board.pcboard_dat.serial_device(line.device() + ":");
  hopgate::testing::write_sample_board(work, board);
  // The same board with logging off, on the same line: the run's own start and file work.
  const std::string quiet_dir = work + "/logging-off";
  hopgate::testing::SampleBoard quiet_board = board;
  quiet_board.log_answer = "N";
  hopgate::testing::write_sample_board(quiet_dir, quiet_board);
  fs::current_path(work);

  // 1. The door run against the bare start, taken in turns so that both see the same machine.
  const std::string old_log = std::string(20, '*') + "\r\nan earlier entry\r\n";
  // /bin/true, the system's own, is a floor that does not change with our link options.
  std::vector<Run> bare, door, quiet, system_true;
  for (int i = -5; i < runs; ++i) {
    write_host_file("HOPGAT.LOG", old_log);
    const Run b = run({BARE_START_PATH});
    const Run d = run({hopgat});
    const Run t = run({"/bin/true"});
    fs::current_path(quiet_dir);
    const Run q = run({hopgat});
    fs::current_path(work);
    drain(line);
    if (i < 0) continue;  // warming up
    bare.push_back(b);
    door.push_back(d);
    system_true.push_back(t);
    quiet.push_back(q);
  }
  if (!fs::exists("DORINFO1.DEF") || !fs::exists(quiet_dir + "/DORINFO1.DEF")) {
    fail("hopgat wrote no DORINFO1.DEF");
  }
  if (fs::exists(quiet_dir + "/HOPGAT.LOG")) fail("hopgat logged with logging off");
  const auto ms = [](const std::vector<Run>& r) {
    std::vector<double> v;
    for (const Run& x : r) v.push_back(x.ms);
    return median(v);
  };
  const auto kb = [](const std::vector<Run>& r) {
    std::vector<long> v;
    for (const Run& x : r) v.push_back(x.peak_kb);
    return median(v);
  };
  std::printf("door run against bare start, %d runs each (medians)\n", runs);
  std::printf("%-34s %9s %13s\n", "", "wall ms", "peak RSS KB");
  std::printf("%-34s %9.3f %13ld\n", "bare start (bench/bare_start)", ms(bare), kb(bare));
  std::printf("%-34s %9.3f %13ld\n", "/bin/true", ms(system_true), kb(system_true));
  std::printf("%-34s %9.3f %13ld\n", "hopgat, sample board, logging on", ms(door), kb(door));
  std::printf("%-34s %9.2f %13.2f   (goal: wall within 1.5)\n", "ratio", ms(door) / ms(bare),
              static_cast<double>(kb(door)) / static_cast<double>(kb(bare)));
  std::printf("%-34s %9.2f %13.2f\n", "ratio to /bin/true", ms(door) / ms(system_true),
              static_cast<double>(kb(door)) / static_cast<double>(kb(system_true)));
  std::printf("%-34s %9.3f %13ld\n", "hopgat, sample board, logging off", ms(quiet), kb(quiet));
  std::printf("%-34s %9.2f %13.2f\n\n", "ratio to /bin/true", ms(quiet) / ms(system_true),
              static_cast<double>(kb(quiet)) / static_cast<double>(kb(system_true)));
  std::fflush(stdout);

  // 2. The log prepend against cp, cat and rm on logs of the same size, in the same directory.
  std::printf("logging run against cp + cat + rm (medians)\n");
  std::printf("%6s %14s %13s %7s %16s %7s %16s %7s %14s\n", "log MB", "hopgat run ms",
              "cp+cat+rm ms", "ratio", "cp+cat+mv+rm ms", "ratio", "...+sync+mv ms", "ratio",
              "hopgat RSS KB");
  for (std::size_t megabytes : {1, 10, 100}) {
    write_log("HOPGAT.LOG", megabytes << 20);
    write_log("SYSTEM.LOG", megabytes << 20);
    write_log("RENAMED.LOG", megabytes << 20);
    write_log("DURABLE.LOG", megabytes << 20);
    const int log_runs = megabytes == 100 ? 7 : megabytes == 10 ? 15 : 31;
    std::vector<Run> ours, tools, renamed, durable;
    for (int i = -1; i < log_runs; ++i) {
      const Run o = run({hopgat});
      drain(line);
      const Run t = run({"/bin/sh", "-c", kSystemTools});
      const Run r = run({"/bin/sh", "-c", kSystemToolsRename});
      const Run f = run({"/bin/sh", "-c", kSystemToolsDurable});
      if (i < 0) continue;  // the first of each brings the logs into the page cache
      ours.push_back(o);
      tools.push_back(t);
      renamed.push_back(r);
      durable.push_back(f);
    }
    // Both did the same work: the same entries at the head of logs of the same size.
    if (fs::file_size("HOPGAT.LOG") != fs::file_size("SYSTEM.LOG") ||
        fs::file_size("HOPGAT.LOG") != fs::file_size("RENAMED.LOG") ||
        fs::file_size("HOPGAT.LOG") != fs::file_size("DURABLE.LOG")) {
      fail("the logs differ");
    }
    std::printf("%6zu %14.1f %13.1f %7.2f %16.1f %7.2f %16.1f %7.2f %14ld\n", megabytes, ms(ours),
                ms(tools), ms(ours) / ms(tools), ms(renamed), ms(ours) / ms(renamed), ms(durable),
                ms(ours) / ms(durable), kb(ours));
    std::fflush(stdout);
  }
  std::printf("(goal: the last ratio, against the tools doing the same flushes, within 1.1)\n\n");

  // 3. Nodes at once on one log, against the same nodes on logs of their own.
  std::printf(
      "nodes at once, %d runs each, 1 KB logs to start: on one log, and on logs of "
      "their own\n",
      runs);
  std::printf("%6s %7s %12s %17s %12s %17s %7s\n", "nodes", "runs", "one: runs/s", "one: entries",
              "own: runs/s", "own: entries", "ratio");
  for (int nodes : {1, 2, 4, 8}) {
    const std::string dir = work + "/nodes" + std::to_string(nodes);
    const NodesFigures one = nodes_at_once(hopgat, dir + "-one", nodes, runs, false);
    const NodesFigures own = nodes_at_once(hopgat, dir + "-own", nodes, runs, true);
    std::printf(
        "%6d %7d %12.0f %10zu of %-4d %12.0f %10zu of %-4d %7.2f%s\n", nodes, nodes * runs,
        one.runs_per_second, one.kept, nodes * runs, own.runs_per_second, own.kept, nodes * runs,
        one.runs_per_second / own.runs_per_second,
        one.all_ended_with_0 && own.all_ended_with_0 ? "" : "  (some runs did not end with 0)");
    std::fflush(stdout);
  }
  std::printf("(goal: 8 nodes on one log at least 0.7 of them on logs of their own)\n");
  fs::current_path(base);
  fs::remove_all(work);
  return 0;
}
