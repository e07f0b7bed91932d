// The built hopgat keeping its usage log in a temporary door directory.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/other_user.h"
#include "tests/support/program_host.h"
#include "tests/support/pty.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/traced_calls.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;

const std::regex kEntry(
    "\\*{36}\r\nProgram Used:\r\nTime: ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\r\n"
    "Date: (0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-[0-9]{4}\r\nUsed By: JOHN smith\r\n"
    "\\*{36}\r\n");
constexpr std::size_t kEntrySize = 38 + 15 + 16 + 18 + 21 + 38;

// Every file under `root`, as paths relative to it.
std::set<std::string> tree(const std::string& root) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    paths.insert(fs::relative(entry.path(), root).string());
  }
  return paths;
}

const std::set<std::string> kBoardFiles{"BOARDID.CFG", "DORINFO1.DEF",    "HOPGAT.DAT",
                                        "PCB",         "PCB/PCBOARD.DAT", "PCB/PCBOARD.SYS"};

// The lock file stays beside the log once a run has logged.
const char kLock[] = "hoplog.lck";

std::set<std::string> with(std::set<std::string> paths, std::initializer_list<const char*> more) {
  paths.insert(more.begin(), more.end());
  return paths;
}

std::string old_log_bytes() {
  std::string bytes = "an old entry\r\n\x1A";
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes + "no line end";
}

class HopgatUsageLogTest : public ::testing::Test {
 protected:
  HopgatUsageLogTest() {
    board.pcboard_dat.serial_device(pair.designation() + ":");
    board.log_answer = "Y";
  }
  void run(int status = 0) {
    testing::write_sample_board(dir.path(), board);
    testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path());
    ASSERT_EQ(result.exit_status, status) << result.out << result.err;
    screen = result.out;
    errors = result.err;
  }
  // The log's first entry, checked, and the rest.
  std::string rest_after_entry(const std::string& log) {
    EXPECT_GE(log.size(), kEntrySize);
    EXPECT_TRUE(std::regex_match(log.substr(0, kEntrySize), kEntry)) << log;
    return log.substr(std::min(kEntrySize, log.size()));
  }

  testing::TempDir dir;
  testing::PtyPair pair;
  testing::SampleBoard board;
  std::string screen;
  std::string errors;
};

TEST_F(HopgatUsageLogTest, FirstUseThenNewestFirst) {
  run();
  const std::string first = dir.read("HOPGAT.LOG");
  EXPECT_EQ(rest_after_entry(first), "");
  run();
  EXPECT_EQ(rest_after_entry(dir.read("HOPGAT.LOG")), first);
  EXPECT_EQ(tree(dir.path()), with(kBoardFiles, {"HOPGAT.LOG", kLock}));
  EXPECT_EQ(screen.find("Command"), std::string::npos) << "a working command shows nothing";
  EXPECT_EQ(errors, "");
}

TEST_F(HopgatUsageLogTest, OldContentStaysByteForByteAfterTheNewEntry) {
  dir.write("hopgat.log", old_log_bytes());  // found without regard to case
  run();
  EXPECT_EQ(rest_after_entry(dir.read("hopgat.log")), old_log_bytes());
  EXPECT_EQ(tree(dir.path()), with(kBoardFiles, {"hopgat.log", kLock}));
}

// The DOS attributes of a file as Windows' own ATTRIB shows them ("A   H"), run by Wine.
std::string attributes_of(const std::string& path) {
  const testing::ProgramResult shown =
      testing::run_program("cmd", "/", {}, {"/c", "attrib", testing::host_name_of(path)});
  const std::size_t name = shown.out.find(testing::host_name_of(path));
  return name == std::string::npos ? "<" + shown.out + shown.err + ">" : shown.out.substr(0, name);
}

TEST_F(HopgatUsageLogTest, HiddenLogStaysHiddenAfterTheEntry) {
  if (!testing::kWindowsPrograms) {
    GTEST_SKIP() << "Windows only: hidden is a DOS attribute; on POSIX a replaced log keeps its "
                    "mode, which LogOfAnotherUserKeepsItsOwnerGroupAndMode shows";
  }
  dir.write("HOPGAT.LOG", old_log_bytes());
  // Wine's ATTRIB takes one attribute a run.
  for (const char* attribute : {"+h", "+s"}) {
    testing::run_program("cmd", dir.path(), {}, {"/c", "attrib", attribute, "HOPGAT.LOG"});
  }
  const std::string before = attributes_of(dir / "HOPGAT.LOG");
  ASSERT_NE(before.find('H'), std::string::npos) << before;
  ASSERT_NE(before.find('S'), std::string::npos) << before;
  run();
  EXPECT_EQ(rest_after_entry(dir.read("HOPGAT.LOG")), old_log_bytes());
  EXPECT_EQ(attributes_of(dir / "HOPGAT.LOG"), before);
}

TEST_F(HopgatUsageLogTest, LogInAnotherDirectoryLeavesNoWorkingFileAnywhere) {
  dir.make_dir("Logs");
  dir.write("Logs/Door.Log", old_log_bytes());
  board.log_file_name = dir.path() + "\\LOGS\\DOOR.LOG";
  run();
  EXPECT_EQ(rest_after_entry(dir.read("Logs/Door.Log")), old_log_bytes());
  EXPECT_EQ(tree(dir.path()), with(kBoardFiles, {"Logs", "Logs/Door.Log", "Logs/hoplog.lck"}));
}

TEST_F(HopgatUsageLogTest, OnlyYOrSmallYLogs) {
  struct Case {
    const char* answer;
    bool logs;
  };
  for (Case c : {Case{"Y", true}, Case{"y", true}, Case{"N", false}, Case{"n", false},
                 Case{"", false}, Case{"yes", false}}) {
    fs::remove(dir / "HOPGAT.LOG");
    fs::remove(dir / kLock);
    board.log_answer = c.answer;
    run();
    EXPECT_EQ(tree(dir.path()), c.logs ? with(kBoardFiles, {"HOPGAT.LOG", kLock}) : kBoardFiles)
        << '"' << c.answer << '"';
  }
}

TEST_F(HopgatUsageLogTest, ShellSyntaxInTheLogNameRunsNothing) {
  // Without a blank the name is one file name like any other; with blanks it is refused.
  struct Case {
    const char* name;
    int status;
  };
  for (Case c : {Case{"$(touch${IFS}PWNED).log", 0}, Case{"`touch PWNED`", 3},
                 Case{"x.log;touch PWNED", 3}, Case{"x.log && touch PWNED", 3}}) {
    board.log_file_name = c.name;
    run(c.status);
    const std::string listing = [&] {
      std::string text;
      for (const std::string& path : tree(dir.path())) text += path + "\n";
      return text;
    }();
    EXPECT_EQ(listing.find("PWNED\n"), std::string::npos) << c.name << ":\n" << listing;
    EXPECT_EQ(listing.find("hoplog.hol"), std::string::npos) << c.name;
    EXPECT_EQ(listing.find("hoplog.WAI"), std::string::npos) << c.name;
    if (c.status == 3) {
      EXPECT_NE(screen.find("Usage log refused, no entry made: Bad file name (64): "),
                std::string::npos)
          << screen;
    }
  }
  EXPECT_TRUE(dir.exists("$(touch${IFS}PWNED).log"));
  EXPECT_EQ(rest_after_entry(dir.read("$(touch${IFS}PWNED).log")), "");
}

TEST_F(HopgatUsageLogTest, ExtensionLongerThanThreeIsCut) {
  dir.write("usage.tex", old_log_bytes());
  board.log_file_name = "USAGE.TEXT";
  run();
  EXPECT_EQ(rest_after_entry(dir.read("usage.tex")), old_log_bytes());
  EXPECT_EQ(tree(dir.path()), with(kBoardFiles, {"usage.tex", kLock}));
}

// The log on a disk of its own that has no room for the joined log: the old log stays whole.
TEST_F(HopgatUsageLogTest, FullDiskUnderTheLogLeavesTheOldLogWhole) {
  dir.make_dir("disk");
  testing::SmallDisk disk(dir / "disk", 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string old = old_log_bytes() + std::string(300 * 1024, 'o');
  dir.write("disk/HOPGAT.LOG", old);
  disk.fill("filler", 100 * 1024);
  board.log_file_name = dir / "disk/HOPGAT.LOG";
  run(3);
  EXPECT_EQ(dir.read("disk/HOPGAT.LOG"), old);
  EXPECT_EQ(tree(dir / "disk"), (std::set<std::string>{"HOPGAT.LOG", "filler", kLock}));
  EXPECT_EQ(tree(dir.path()).count("hoplog.hol") + tree(dir.path()).count("hoplog.WAI"), 0U);
  EXPECT_NE(screen.find("Disk full (61)"), std::string::npos) << screen;
}

// The door directory on a disk with no room for the keep file: the join would leave the new
// entry alone in the log, so the log is left as it was.
TEST_F(HopgatUsageLogTest, NoRoomForTheKeepFileLeavesTheOldLogWhole) {
  testing::TempDir elsewhere;
  testing::SmallDisk disk(dir.path(), 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string old = old_log_bytes() + std::string(300 * 1024, 'o');
  elsewhere.write("HOPGAT.LOG", old);
  board.log_file_name = elsewhere / "HOPGAT.LOG";
  testing::write_sample_board(dir.path(), board);
  disk.fill("filler", 100 * 1024);
  run(3);
  EXPECT_EQ(elsewhere.read("HOPGAT.LOG"), old);
  EXPECT_EQ(tree(elsewhere.path()), (std::set<std::string>{"HOPGAT.LOG", kLock}));
  EXPECT_EQ(tree(dir.path()), with(kBoardFiles, {"filler"}));
  EXPECT_NE(screen.find("Disk full (61)"), std::string::npos) << screen;
  EXPECT_NE(errors.find("hopgat: Command failed: "), std::string::npos) << errors;
}

// On every host, a refused name is told with the host path it leads to, spelt as on the disk.
TEST_F(HopgatUsageLogTest, RefusedNameIsToldWithItsHostPath) {
  struct Case {
    std::string name;
    std::string on_disk;
    std::string failure;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{
           {"hopgat.dat", "HOPGAT.DAT", "Path/File access error (75)",
            "the door's own file HOPGAT.DAT"},
           {"my log.txt", "my log.txt", "Bad file name (64)",
            "a blank, which the log's command lines cannot carry"},
       }) {
    SCOPED_TRACE(c.name);
    board.log_file_name = c.name;
    run(3);
    const std::string message =
        "Usage log refused, no entry made: " + c.failure + ": " + c.name + " (" +
        testing::host_name_of(dir / c.on_disk) +
        "), looking at the usage log named on line 4 of HOPGAT.DAT: " + c.reason;
    EXPECT_NE(screen.find(message), std::string::npos) << screen;
    EXPECT_EQ(errors, testing::plain_screen("hopgat: " + message + "\n"));
  }
}

TEST_F(HopgatUsageLogTest, MissingLogDirectoryIsToldAndEndsWithThree) {
  board.log_file_name = "NOSUCH\\HOPGAT.LOG";
  run(3);
  // The log's name as the setup gives it and where it leads, as hopgat --check shows it.
  std::string host_dir = testing::host_name_of(dir / "HOPGAT.DAT");
  host_dir.resize(host_dir.size() - std::string_view("HOPGAT.DAT").size());
  const std::string message =
      "Usage log not written, no entry made: Path not found (76): "
      "NOSUCH\\HOPGAT.LOG (" +
      host_dir + (testing::kWindowsPrograms ? "NOSUCH\\HOPGAT.LOG" : "NOSUCH/HOPGAT.LOG") +
      "), looking at the usage log named on line 4 of HOPGAT.DAT";
  EXPECT_NE(screen.find(message), std::string::npos) << screen;
  EXPECT_EQ(errors, testing::plain_screen("hopgat: " + message + "\n"));
  EXPECT_EQ(tree(dir.path()), kBoardFiles);
}

TEST_F(HopgatUsageLogTest, LogNameOf250CharactersIsLogged) {
  const std::string name(250, 'L');
  dir.write(name, old_log_bytes());
  board.log_file_name = name;
  run();
  EXPECT_EQ(rest_after_entry(dir.read(name)), old_log_bytes());
  EXPECT_EQ(tree(dir.path()), with(kBoardFiles, {name.c_str(), kLock}));
}

// Every file under `root` with its kind, mode and content, to tell that nothing changed.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
    if (S_ISREG(st.st_mode)) facts += " " + testing::read_host_file(entry.path());
    if (S_ISLNK(st.st_mode)) facts += " -> " + fs::read_symlink(entry.path()).string();
    files[fs::relative(entry.path(), root).string()] = facts;
  }
  return files;
}

TEST_F(HopgatUsageLogTest, RefusedLogNamesLeaveEveryFileAsItWas) {
  HOPGATE_POSIX_PROGRAMS_ONLY("FIFOs, device nodes and symbolic links");
  board.log_answer = "N";
  run();  // DORINFO1.DEF as every run writes it
  dir.write("HOPGAT.LOG", old_log_bytes());
  dir.write("HOPGAT.ERR", "an earlier crash report\r\n");
  dir.write("hoplog.lck", "");
  dir.make_dir("Logs");
  ASSERT_EQ(::mkfifo((dir / "fifo.log").c_str(), 0644), 0);
  ASSERT_EQ(::mknod((dir / "null.log").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0)
      << "making a device node needs root";
  fs::create_symlink(dir / "gone.log", dir / "dangling.log");
  board.log_answer = "Y";
  struct Case {
    std::string name;
    std::string failure;
    std::string reason;
    std::string on_disk = {};  // the name as the disk spells it, where the setup spells it else
  };
  const std::string pcb = dir.path() + "/PCB/";
  const std::string kAccess = "Path/File access error (75)";
  const std::string kBadName = "Bad file name (64)";
  for (const Case& c : std::vector<Case>{
           {"null.log", kAccess, "a device, not a regular file"},
           {"fifo.log", kAccess, "a FIFO, not a regular file"},
           {"Logs", kAccess, "a directory, not a regular file"},
           {"dangling.log", kAccess, "a link that leads to no file"},
           {"hopgat.dat", kAccess, "the door's own file HOPGAT.DAT", "HOPGAT.DAT"},
           {"BOARDID.CFG", kAccess, "the door's own file BOARDID.CFG"},
           {"DORINFO1.DEF", kAccess, "the door's own file DORINFO1.DEF"},
           {"HOPGAT.ERR", kAccess, "the door's own file HOPGAT.ERR"},
           {"hoplog.hol", kAccess, "the door's own file hoplog.hol"},
           {"HOPLOG.WAI", kAccess, "the door's own file hoplog.WAI"},
           {"hoplog.lck", kAccess, "the door's own file hoplog.lck"},
           {pcb + "PCBOARD.SYS", kAccess, "the door's own file PCBOARD.SYS"},
           {pcb + "pcboard.dat", kAccess, "the door's own file PCBOARD.DAT", pcb + "PCBOARD.DAT"},
           {"a+b.log", kBadName, "a +, which the log's command lines cannot carry"},
           {"my log.txt", kBadName, "a blank, which the log's command lines cannot carry"},
       }) {
    SCOPED_TRACE(c.name);
    board.log_file_name = c.name;
    testing::write_sample_board(dir.path(), board);
    const auto before = snapshot(dir.path());
    testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path());
    EXPECT_EQ(result.exit_status, 3) << result.out << result.err;
    EXPECT_EQ(snapshot(dir.path()), before);
    // The name as the setup gives it and where it leads, as --check shows it, spelt as on the
    // disk; a full path spelt so is its own host path and is shown once.
    const std::string on_disk = c.on_disk.empty() ? c.name : c.on_disk;
    std::string subject = c.name;
    if (!c.name.starts_with('/')) {
      subject += " (" + testing::host_name_of(dir / on_disk) + ")";
    } else if (on_disk != c.name) {
      subject += " (" + on_disk + ")";
    }
    const std::string message =
        "Usage log refused, no entry made: " + c.failure + ": " + subject +
        ", looking at the usage log named on line 4 of HOPGAT.DAT: " + c.reason;
    EXPECT_NE(result.out.find(message), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "hopgat: " + message + "\n");
  }
}

// The content and file number of each of `names` under `root`, and whether it is a link.
std::map<std::string, std::string> files_as_they_are(const std::string& root,
                                                     const std::vector<std::string>& names) {
  std::map<std::string, std::string> facts;
  for (const std::string& name : names) {
    struct stat st {};
    ::lstat((root + "/" + name).c_str(), &st);
    facts[name] = std::to_string(st.st_ino) + (S_ISREG(st.st_mode) ? " file " : " other ") +
                  testing::read_host_file(root + "/" + name);
  }
  return facts;
}

// Someone who may write the log's directory, but not the door directory, swaps the log's name
// by rename between a plain file and links to each of the door's own files while the runs go
// on. Each run reads and replaces only the file that it checked, so none of the door's files
// ever receives the log, and each run either makes its entry or refuses the log.
TEST_F(HopgatUsageLogTest, LogNameSwappedToTheDoorsOwnFilesDuringRunsNeverReachesThem) {
  HOPGATE_POSIX_PROGRAMS_ONLY("links swapped in by rename");
  testing::TempDir logs;
  board.log_file_name = logs / "HOPGAT.LOG";
  run();
  const std::string drop_file = dir.read("DORINFO1.DEF");
  dir.write("HOPGAT.ERR", "an earlier crash report\r\n");
  const std::vector<std::string> own{"HOPGAT.DAT",      "BOARDID.CFG",     "HOPGAT.ERR",
                                     "PCB/PCBOARD.SYS", "PCB/PCBOARD.DAT", "DORINFO1.DEF"};
  const std::vector<std::string> kept(own.begin(), own.end() - 1);  // DORINFO1.DEF: every run
  const auto before = files_as_they_are(dir.path(), kept);

  std::atomic<bool> attacking{true};
  std::atomic<int> swaps{0};
  std::thread attacker([&] {
    const std::string temp = logs / "swap";
    std::minstd_rand random(18);
    while (attacking) {
      for (std::size_t i = 0; i <= own.size() && attacking; ++i) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        if (i == own.size()) {
          testing::write_host_file(temp, "a plain log\r\n");
        } else {
          fs::create_symlink(dir / own[i], temp);
        }
        if (::rename(temp.c_str(), (logs / "HOPGAT.LOG").c_str()) == 0) ++swaps;
        // Now and then a pause, so that some runs find the name as it stays for a while.
        if (random() % 4 == 0)
          std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
      }
    }
  });
  constexpr int kRuns = 1000;
  std::map<int, int> statuses;
  std::map<std::string, int> reasons;
  for (int i = 0; i < kRuns; ++i) {
    const testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path());
    ++statuses[result.exit_status];
    const std::size_t reason = result.err.rfind(": ");
    if (reason != std::string::npos) ++reasons[result.err.substr(reason + 2)];
    pair.drain();
  }
  attacking = false;
  attacker.join();

  std::string counts;
  for (const auto& [status, runs] : statuses) {
    counts += " status " + std::to_string(status) + ": " + std::to_string(runs);
  }
  std::cout << kRuns << " runs, " << swaps << " swaps;" << counts << "\n";
  for (const auto& [reason, runs] : reasons) std::cout << "  " << runs << " " << reason;
  EXPECT_GT(swaps, kRuns) << "the name was hardly swapped";
  EXPECT_EQ(statuses[0] + statuses[3], kRuns) << counts;
  EXPECT_EQ(files_as_they_are(dir.path(), kept), before);
  EXPECT_EQ(dir.read("DORINFO1.DEF"), drop_file);
  for (const std::string& name : tree(dir.path())) {
    EXPECT_EQ(name.find(".hopgate-"), std::string::npos) << name;
  }
}

// What a logging run asks of the disk, as strace sees the built program: the new log reaches
// the disk before it takes the log's name, and its directory after; DORINFO1.DEF and the
// working files, which serve this one call, are not flushed. The lock goes before the wait
// for the directory, and the old log's space is given back after both, so that the next
// node does not wait for this one's disk.
TEST_F(HopgatUsageLogTest, NewLogIsFlushedBeforeItsRenameItsDirectoryAfterTheLockIsLetGo) {
  HOPGATE_POSIX_PROGRAMS_ONLY("strace");
  testing::TempDir logs;
  logs.write("HOPGAT.LOG", old_log_bytes());
  board.log_file_name = logs / "HOPGAT.LOG";
  testing::write_sample_board(dir.path(), board);
  const std::optional<testing::TracedRun> traced = testing::trace_disk_calls(
      HOPGAT_PATH, dir.path(), {}, {{dir.path(), "DOOR"}, {logs.path(), "LOGS"}});
  if (!traced) GTEST_SKIP() << "no strace here (apt-get install strace)";
  ASSERT_EQ(traced->exit_status, 0) << traced->out;
  EXPECT_EQ(traced->calls, (std::vector<std::string>{
                               "rename DOOR/DORINFO1.DEF",
                               "rename DOOR/hoplog.hol",
                               "rename DOOR/hoplog.WAI",
                               "flush LOGS/TMP",
                               "rename LOGS/HOPGAT.LOG",
                               "unlock LOGS/hoplog.lck",
                               "flush LOGS",
                               "release LOGS/HOPGAT.LOG",
                           }));
  EXPECT_EQ(rest_after_entry(logs.read("HOPGAT.LOG")), old_log_bytes());
}

// Watches two directories while runs go on: the door directory for the keep file, and the
// log's own directory for everything in it (the log and its temporaries). Keeps the widest
// permissions seen, the names seen with permissions for others, and how often the keep file
// and a temporary of the log were seen.
class ModeWatcher {
 public:
  ModeWatcher(std::string door_dir, std::string log_dir)
      : door_dir_(std::move(door_dir)),
        log_dir_(std::move(log_dir)),
        thread_([this] { watch(); }) {}
  ~ModeWatcher() { stop(); }
  ModeWatcher(const ModeWatcher&) = delete;
  ModeWatcher& operator=(const ModeWatcher&) = delete;
  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  int keep_file_sightings() const { return keep_file_sightings_; }
  int log_temporary_sightings() const { return log_temporary_sightings_; }
  unsigned widest() const { return widest_; }
  std::string wide_names() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::string names;
    for (const std::string& name : wide_names_) names += " " + name;
    return names;
  }

 private:
  void look(const std::string& directory, bool keep_file_only) {
    DIR* handle = ::opendir(directory.c_str());
    if (handle == nullptr) return;
    while (const dirent* entry = ::readdir(handle)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (keep_file_only && name != "hoplog.hol") continue;
      struct stat st {};
      if (::fstatat(::dirfd(handle), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (name == "hoplog.hol") ++keep_file_sightings_;
      if (name.ends_with(".tmp")) ++log_temporary_sightings_;
      widest_ |= st.st_mode & 0777;
      if ((st.st_mode & 077) != 0) {
        std::lock_guard<std::mutex> hold(mutex_);
        wide_names_.insert(name);
      }
    }
    ::closedir(handle);
  }
  void watch() {
    while (running_) {
      look(door_dir_, true);
      look(log_dir_, false);
    }
  }

  std::string door_dir_;
  std::string log_dir_;
  std::atomic<bool> running_{true};
  std::atomic<int> keep_file_sightings_{0};
  std::atomic<int> log_temporary_sightings_{0};
  std::atomic<unsigned> widest_{0};
  std::mutex mutex_;
  std::set<std::string> wide_names_;
  std::thread thread_;
};

TEST_F(HopgatUsageLogTest, LogOfTheOwnerAloneHasNoCopyOthersCanRead) {
  HOPGATE_POSIX_PROGRAMS_ONLY("file modes");
  // A log of some megabytes, so that its copies stay long enough to be seen.
  dir.make_dir("Logs");
  dir.write("Logs/DOOR.LOG", std::string(std::size_t{4} << 20, 'o'));
  ASSERT_EQ(::chmod((dir / "Logs/DOOR.LOG").c_str(), 0600), 0);
  board.log_file_name = "Logs\\DOOR.LOG";
  testing::write_sample_board(dir.path(), board);
  ModeWatcher watcher(dir.path(), dir / "Logs");
  for (int i = 0; i < 20; ++i) {
    testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  }
  watcher.stop();
  EXPECT_GT(watcher.keep_file_sightings(), 0) << "the keep file was never seen";
  EXPECT_GT(watcher.log_temporary_sightings(), 0) << "no temporary of the log was seen";
  EXPECT_EQ(watcher.widest() & 077, 0U) << std::oct << watcher.widest() << watcher.wide_names();
  struct stat st {};
  ASSERT_EQ(::stat((dir / "Logs/DOOR.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600U);
  EXPECT_EQ(tree(dir.path()), with(kBoardFiles, {"Logs", "Logs/DOOR.LOG", "Logs/hoplog.lck"}));
}

TEST_F(HopgatUsageLogTest, LogOfAnotherUserKeepsItsOwnerGroupAndMode) {
  HOPGATE_POSIX_PROGRAMS_ONLY("owners and modes");
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  dir.write("HOPGAT.LOG", old_log_bytes());
  ASSERT_EQ(::chown((dir / "HOPGAT.LOG").c_str(), 1234, 2345), 0);
  ASSERT_EQ(::chmod((dir / "HOPGAT.LOG").c_str(), 0640), 0);
  run();
  run();
  struct stat st {};
  ASSERT_EQ(::stat((dir / "HOPGAT.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234U);
  EXPECT_EQ(st.st_gid, 2345U);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  EXPECT_EQ(rest_after_entry(rest_after_entry(dir.read("HOPGAT.LOG"))), old_log_bytes());
  // The lock file beside it is made for that user too, so that runs as that user may take it;
  // the group, which may only read the log, may not open it.
  ASSERT_EQ(::stat((dir / kLock).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234U);
  EXPECT_EQ(st.st_gid, 2345U);
  EXPECT_EQ(st.st_mode & 07777, 0600U);
}

// A process of another user (`uid`, in group `gid` alone) that opens the lock file beside
// the log for reading, or for writing with `write`, and holds a lock of that kind on it until
// it is ended. held() tells whether it got it.
class LockHolderAs {
 public:
  LockHolderAs(const std::string& lock_file, uid_t uid, gid_t gid, bool write,
               bool open_file_lock = false) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(1);
      const int fd = ::open(lock_file.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
      struct flock whole {};
      whole.l_type = write ? F_WRLCK : F_RDLCK;
      whole.l_whence = SEEK_SET;
      const int command = open_file_lock ? F_OFD_SETLK : F_SETLK;
      const char got = fd >= 0 && ::fcntl(fd, command, &whole) == 0 ? 'y' : 'n';
      if (::write(ready[1], &got, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char got = 0;
    held_ = ::read(ready[0], &got, 1) == 1 && got == 'y';
    ::close(ready[0]);
  }
  ~LockHolderAs() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  LockHolderAs(const LockHolderAs&) = delete;
  LockHolderAs& operator=(const LockHolderAs&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// A user who may only read the log cannot hold the runs up with a read lock on its lock file,
// whether the lock file is new or was made readable for everyone by an earlier version; the
// group that may write a group-writable log may still take the lock.
TEST_F(HopgatUsageLogTest, LockFileCanBeHeldOnlyByThoseWhoMayWriteTheLog) {
  HOPGATE_POSIX_PROGRAMS_ONLY("users and file modes");
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a process as another user";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody here";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // A lock nobody cannot reach would be refused to them for that reason alone.
  const std::string closed = testing::unreachable_for(
      testing::OtherUser{"nobody", nobody->pw_uid, nobody->pw_gid}, dir.path(), X_OK);
  if (!closed.empty()) GTEST_SKIP() << closed;
  constexpr gid_t kLogGroup = 4242;
  const std::string lock_file = dir / kLock;
  struct Case {
    const char* name;
    mode_t log_mode;
    std::optional<mode_t> earlier_lock;
    bool group_may_lock;
  };
  for (const Case& c : {Case{"new lock beside a 0644 log", 0644, std::nullopt, false},
                        Case{"0644 lock of an earlier version", 0644, 0644, false},
                        Case{"0664 log", 0664, std::nullopt, true},
                        Case{"0664 log, 0664 lock of an earlier version", 0664, 0664, true}}) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / kLock);
    dir.write("HOPGAT.LOG", old_log_bytes());
    ASSERT_EQ(::chown((dir / "HOPGAT.LOG").c_str(), 0, kLogGroup), 0);
    ASSERT_EQ(::chmod((dir / "HOPGAT.LOG").c_str(), c.log_mode), 0);
    if (c.earlier_lock) {
      dir.write(kLock, "");
      ASSERT_EQ(::chown(lock_file.c_str(), 0, kLogGroup), 0);
      ASSERT_EQ(::chmod(lock_file.c_str(), *c.earlier_lock), 0);
    }
    run();  // makes the lock file, or narrows the one there
    {
      LockHolderAs reader(lock_file, nobody->pw_uid, nobody->pw_gid, false);
      EXPECT_FALSE(reader.held()) << "a user outside the log's group holds a read lock";
      const auto start = std::chrono::steady_clock::now();
      run();
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    LockHolderAs group_member(lock_file, nobody->pw_uid, kLogGroup, true);
    EXPECT_EQ(group_member.held(), c.group_may_lock);
    struct stat st {};
    ASSERT_EQ(::stat(lock_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.group_may_lock ? 0660U : 0600U);
    EXPECT_EQ(st.st_gid, kLogGroup);
  }
}

// The files a door directory holds, and the board's PCBOARD files beside them.
const std::vector<std::string> kNodeFiles{"HOPGAT.DAT",      "BOARDID.CFG",     "HOPGAT.ERR",
                                          "PCB/PCBOARD.SYS", "PCB/PCBOARD.DAT", "DORINFO1.DEF"};

// Two door directories keep one log in a directory they share, where someone plants links
// to the files of either: a run of either node, fixed rounds of them, refuses every such log
// with status 3 and the file named, and no file of either directory is replaced.
TEST_F(HopgatUsageLogTest, TwoDoorDirectoriesSharingALogDirectoryNeverReachEachOthersFiles) {
  HOPGATE_POSIX_PROGRAMS_ONLY("symbolic links");
  testing::TempDir logs;
  testing::TempDir other;
  board.log_file_name = logs / "HOPGAT.LOG";
  const std::vector<const testing::TempDir*> nodes{&dir, &other};
  for (const testing::TempDir* node : nodes) {
    testing::write_sample_board(node->path(), board);
    ASSERT_EQ(testing::run_program(HOPGAT_PATH, node->path()).exit_status, 0);
    node->write("HOPGAT.ERR", "an earlier crash report\r\n");
    pair.drain();
  }
  const std::vector<std::string> kept(kNodeFiles.begin(), kNodeFiles.end() - 1);
  const auto before_dir = files_as_they_are(dir.path(), kept);
  const auto before_other = files_as_they_are(other.path(), kept);
  const std::string drop_file = dir.read("DORINFO1.DEF");
  const std::string log = logs.read("HOPGAT.LOG");
  fs::remove(logs / "HOPGAT.LOG");
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t target = 0; target < nodes.size(); ++target) {
      for (const std::string& file : kNodeFiles) {
        const testing::TempDir& run_in = *nodes[(target + 1 + round) % nodes.size()];
        SCOPED_TRACE(file + " of node " + std::to_string(target) + ", round " +
                     std::to_string(round));
        std::error_code ignored;
        fs::remove(logs / "HOPGAT.LOG", ignored);
        fs::create_symlink(*nodes[target] / file, logs / "HOPGAT.LOG");
        const testing::ProgramResult result = testing::run_program(HOPGAT_PATH, run_in.path());
        pair.drain();
        EXPECT_EQ(result.exit_status, 3) << result.out << result.err;
        const std::string name = file.substr(file.find('/') + 1);
        EXPECT_TRUE(
            result.err.starts_with("hopgat: Usage log refused, no entry made: Path/File "
                                   "access error (75): " +
                                   board.log_file_name + ", "))
            << result.err;
        EXPECT_TRUE(result.err.ends_with(name + "\n")) << result.err;
      }
    }
  }
  EXPECT_EQ(files_as_they_are(dir.path(), kept), before_dir);
  EXPECT_EQ(files_as_they_are(other.path(), kept), before_other);
  EXPECT_EQ(dir.read("DORINFO1.DEF"), drop_file);
  EXPECT_EQ(other.read("DORINFO1.DEF"), drop_file);
  EXPECT_EQ(log.size(), kEntrySize * 2);
}

// Where the log's directory is one that everyone may write and the door runs as root, a link
// that another user planted there, as the log or as a directory on its way, is refused and
// told (by --check too, with the link and its owner), and nothing is written through it: not
// the root-only file it leads to, not a lock file beside it.
TEST_F(HopgatUsageLogTest, LinkOfAnotherUserInADirectoryOthersMayWriteIsRefused) {
  HOPGATE_POSIX_PROGRAMS_ONLY("users and symbolic links");
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody here";
  testing::TempDir logs;
  testing::TempDir secret;
  ASSERT_EQ(::chmod(secret.path().c_str(), 0700), 0);
  secret.write("root-only", "root's own\r\n");
  ASSERT_EQ(::chmod((secret / "root-only").c_str(), 0600), 0);
  struct Case {
    const char* name;
    mode_t logs_mode;
    std::string log_name;
    std::string link;
    std::string target;
  };
  for (const Case& c :
       {Case{"the log, 0777", 0777, logs / "HOPGAT.LOG", logs / "HOPGAT.LOG", secret / "root-only"},
        Case{"the log, 1777", 01777, logs / "HOPGAT.LOG", logs / "HOPGAT.LOG",
             secret / "root-only"},
        Case{"a directory on the way", 0777, logs / "sub/root-only", logs / "sub",
             secret.path()}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chmod(logs.path().c_str(), c.logs_mode), 0);
    for (const auto& entry : fs::directory_iterator(logs.path())) fs::remove(entry.path());
    fs::create_symlink(c.target, c.link);
    ASSERT_EQ(::lchown(c.link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    board.log_file_name = c.log_name;
    const auto before = snapshot(secret.path());
    const std::string why = "a link that another user made, not followed: " + c.link +
                            ", a link of user " + std::to_string(nobody->pw_uid);
    run(3);
    EXPECT_EQ(
        errors,
        "hopgat: Usage log refused, no entry made: Path/File access error (75): " + c.log_name +
            ", looking at the usage log named on line 4 of HOPGAT.DAT: " + why + "\n");
    testing::ProgramResult check = testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
    EXPECT_EQ(check.exit_status, 1);
    EXPECT_NE(check.out.find("hopgat: Path/File access error (75): " + c.log_name +
                             ", adding the caller to the usage log named on line 4 of "
                             "HOPGAT.DAT: " +
                             why + "\n"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(snapshot(secret.path()), before);
    std::set<std::string> in_logs;
    for (const auto& entry : fs::directory_iterator(logs.path())) {
      in_logs.insert(entry.path().filename().string());
    }
    EXPECT_EQ(in_logs, std::set<std::string>{fs::path(c.link).filename().string()});
    pair.drain();
  }
}

// While the runs go on, the log's name is flipped between a link to the log, a link to a
// directory that everyone may write and a link into a directory that holds an unrelated file
// named as the lock file: the lock goes only where the log was checked, with the mode the
// log gives it, and no other file's mode changes.
TEST_F(HopgatUsageLogTest, FlippingLinkNeverMovesTheLockElsewhere) {
  HOPGATE_POSIX_PROGRAMS_ONLY("links swapped in by rename");
  testing::TempDir root;
  root.make_dir("logs");
  root.make_dir("real");
  root.make_dir("wide");
  root.make_dir("wide/open");
  root.make_dir("other");
  root.make_dir("other/sub");
  ASSERT_EQ(::chmod((root / "wide/open").c_str(), 01777), 0);
  root.write("real/HOPGAT.LOG", old_log_bytes());
  ASSERT_EQ(::chmod((root / "real/HOPGAT.LOG").c_str(), 0600), 0);
  root.write("other/hoplog.lck", "");
  ASSERT_EQ(::chmod((root / "other/hoplog.lck").c_str(), 0644), 0);
  struct stat unrelated {};
  ASSERT_EQ(::stat((root / "other/hoplog.lck").c_str(), &unrelated), 0);
  board.log_file_name = root / "logs/HOPGAT.LOG";
  testing::write_sample_board(dir.path(), board);

  std::atomic<bool> flipping{true};
  std::atomic<int> flips{0};
  std::thread flipper([&] {
    const std::vector<std::string> targets{root / "real/HOPGAT.LOG", root / "wide/open",
                                           root / "other/sub"};
    const std::string temp = root / "logs/flip";
    while (flipping) {
      for (const std::string& target : targets) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        fs::create_symlink(target, temp);
        if (::rename(temp.c_str(), (root / "logs/HOPGAT.LOG").c_str()) == 0) ++flips;
      }
    }
  });
  constexpr int kRounds = 150;
  std::map<int, int> statuses;
  for (int i = 0; i < kRounds; ++i) {
    ++statuses[testing::run_program(HOPGAT_PATH, dir.path()).exit_status];
    pair.drain();
  }
  flipping = false;
  flipper.join();
  EXPECT_GT(flips, kRounds);
  EXPECT_EQ(statuses[0] + statuses[3], kRounds);
  std::vector<std::string> lock_files;
  for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
    if (entry.path().filename() == kLock) lock_files.push_back(entry.path().string());
  }
  std::sort(lock_files.begin(), lock_files.end());
  std::vector<std::string> expected{root / "other/hoplog.lck"};
  if (statuses[0] > 0) expected.insert(expected.begin(), root / "real/hoplog.lck");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lock_files, expected);
  struct stat st {};
  if (statuses[0] > 0) {
    ASSERT_EQ(::stat((root / "real/hoplog.lck").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600U);
  }
  ASSERT_EQ(::stat((root / "other/hoplog.lck").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, unrelated.st_ino);
  EXPECT_EQ(st.st_mode & 07777, 0644U);
  ASSERT_EQ(::stat((root / "wide/open").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 01777U);
}

// A reader (a user who may read the lock file but not write the log) opened an old lock file
// that an earlier version left readable, and holds a read lock on it, of either kind: the
// next runs make their entries within their bound all the same.
TEST_F(HopgatUsageLogTest, ReaderHoldingAnOldReadableLockFileHoldsUpNoRun) {
  HOPGATE_POSIX_PROGRAMS_ONLY("users and file modes");
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a process as another user";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody here";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string closed = testing::unreachable_for(
      testing::OtherUser{"nobody", nobody->pw_uid, nobody->pw_gid}, dir.path(), X_OK);
  if (!closed.empty()) GTEST_SKIP() << closed;
  const std::string lock_file = dir / kLock;
  for (const bool open_file_lock : {false, true}) {
    SCOPED_TRACE(open_file_lock ? "open file lock" : "process lock");
    fs::remove(dir / "HOPGAT.LOG");
    dir.write(kLock, "");
    ASSERT_EQ(::chmod(lock_file.c_str(), 0644), 0);
    LockHolderAs reader(lock_file, nobody->pw_uid, nobody->pw_gid, false, open_file_lock);
    ASSERT_TRUE(reader.held());
    for (int i = 0; i < 3; ++i) {
      const auto start = std::chrono::steady_clock::now();
      run();
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
      pair.drain();
    }
    EXPECT_EQ(dir.read("HOPGAT.LOG").size(), 3 * kEntrySize);
    struct stat st {};
    ASSERT_EQ(::stat(lock_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600U);
  }
}

// For each file that a run moved into place from its temporary, as Wine's relay trace of
// the program's calls into KERNEL32 shows them: whether FlushFileBuffers was called on the
// temporary's handle while it was open, before the move.
std::map<std::string, bool> flushed_before_move(const std::string& trace) {
  static const std::regex kCreate("Call KERNEL32\\.CreateFileW\\([0-9a-f]+ L\"([^\"]*)\"");
  static const std::regex kCreated("Ret  KERNEL32\\.CreateFileW\\(\\) retval=([0-9a-f]+)");
  static const std::regex kFlush("Call KERNEL32\\.FlushFileBuffers\\(([0-9a-f]+)\\)");
  static const std::regex kClose("Call KERNEL32\\.CloseHandle\\(([0-9a-f]+)\\)");
  static const std::regex kMove(
      "Call KERNEL32\\.MoveFileExW\\([0-9a-f]+ L\"([^\"]*)\",[0-9a-f]+ L\"([^\"]*)\"");
  std::map<std::string, std::string> open_as;  // a temporary's name: its handle while open
  std::set<std::string> flushed;               // temporaries flushed while open
  std::map<std::string, bool> moves;
  std::string opening;
  const auto temporary = [](const std::string& name) {
    return name.starts_with(".hopgate-") && name.find("-removed") == std::string::npos;
  };
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, kCreate)) {
      opening = m[1];
    } else if (std::regex_search(line, m, kCreated)) {
      if (temporary(opening)) open_as[opening] = m[1];
      opening.clear();
    } else if (std::regex_search(line, m, kFlush) || std::regex_search(line, m, kClose)) {
      const bool flush = line.find("FlushFileBuffers") != std::string::npos;
      for (auto& [name, handle] : open_as) {
        if (handle != m[1]) continue;
        if (flush) {
          flushed.insert(name);
        } else {
          handle.clear();
        }
      }
    } else if (std::regex_search(line, m, kMove) && temporary(m[1])) {
      moves[m[2]] = flushed.count(m[1]) != 0;
    }
  }
  return moves;
}

// On Windows the new log, a file that is kept, reaches the disk (FlushFileBuffers) before it
// is moved into place; DORINFO1.DEF and the working files, which serve one call, are moved
// without waiting for the disk. Seen in Wine's trace of the program's calls.
TEST_F(HopgatUsageLogTest, KeptFilesAreFlushedBeforeTheirMoveAndDropFilesAreNot) {
  if (!testing::kWindowsPrograms) GTEST_SKIP() << "Windows only: the calls are Wine's to trace";
  dir.write("HOPGAT.LOG", old_log_bytes());
  testing::write_sample_board(dir.path(), board);
  ::setenv("HOPGATE_WINEDEBUG", "+relay", 1);
  const testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path());
  ::unsetenv("HOPGATE_WINEDEBUG");
  EXPECT_EQ(result.exit_status, 0);
  const std::map<std::string, bool> expected{
      {"DORINFO1.DEF", false}, {"hoplog.WAI", false}, {"hoplog.hol", false}, {"HOPGAT.LOG", true}};
  EXPECT_EQ(flushed_before_move(result.err), expected);
}

// Names are found by their exact spelling first, along the whole path, and "." and ".." in a
// setup path lead where they always do: the entry goes to usage.log, not to USAGE.LOG that
// sorts first.
TEST_F(HopgatUsageLogTest, ExactSpellingIsFoundFirstAndDotsInSetupPathsResolve) {
  board.log_file_name = "usage.log";
  testing::write_sample_board(dir.path(), board);
  dir.write("USAGE.LOG", "another log\r\n");
  dir.write("usage.log", old_log_bytes());
  const std::string pcb = dir.path() + "\\PCB\\..\\PCB\\.\\";
  testing::write_host_file(
      dir / "HOPGAT.DAT",
      testing::door_setup_text(pcb + "PCBOARD.SYS", pcb + "PCBOARD.DAT", board));
  testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(rest_after_entry(dir.read("usage.log")), old_log_bytes());
  EXPECT_EQ(dir.read("USAGE.LOG"), "another log\r\n");
}

// The entry's date and time are local time in the caller's time zone, as `date` shows it: TZ
// and the time-zone files are read by the program as built (statically linked or not).
TEST_F(HopgatUsageLogTest, EntryHasTheLocalDateAndTimeOfTheTimeZone) {
  HOPGATE_POSIX_PROGRAMS_ONLY("the TZ variable");
  if (!fs::exists("/usr/share/zoneinfo/Pacific/Kiritimati")) {
    GTEST_SKIP() << "no time-zone data (/usr/share/zoneinfo; Debian's tzdata)";
  }
  const auto date = [](const char* tz, const char* format) {
    std::string command = std::string("TZ=") + tz + " exec /bin/date '+" + format + "'";
    return testing::run_program("/bin/sh", "/", {}, {"-c", command}).out;
  };
  // 14 hours ahead of UTC: the hour always differs, the date most of the day.
  for (const char* tz : {"Pacific/Kiritimati", ":/usr/share/zoneinfo/America/Anchorage"}) {
    SCOPED_TRACE(tz);
    std::string before, after, log;
    for (int attempt = 0; attempt < 3; ++attempt) {  // again if a minute turned meanwhile
      before = date(tz, "Date: %m-%d-%Y|Time: %H:%M");
      ::setenv("TZ", tz, 1);
      fs::remove(dir / "HOPGAT.LOG");
      run();
      ::unsetenv("TZ");
      after = date(tz, "Date: %m-%d-%Y|Time: %H:%M");
      if (before == after) break;
    }
    ASSERT_EQ(before, after);
    EXPECT_NE(date(tz, "%H"), date("UTC", "%H")) << "the time zone is not in effect";
    log = dir.read("HOPGAT.LOG");
    const std::string day = before.substr(0, before.find('|'));
    const std::string minute = before.substr(before.find('|') + 1, 11);
    EXPECT_NE(log.find("\r\n" + minute + ":"), std::string::npos) << log << "\nexpected " << minute;
    EXPECT_NE(log.find("\r\n" + day + "\r\n"), std::string::npos) << log << "\nexpected " << day;
  }
}

}  // namespace
}  // namespace hopgate
