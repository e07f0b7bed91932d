// The log name check on real files in a door directory: what the name leads to, and whether
// it is one of the door's own files by any spelling.
#include "door/log_name_check.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <vector>

#include "door/command_interpreter.h"
#include "host/posix/posix_file_facts.h"
#include "host/posix/posix_file_system.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;

class LogNameCheckTest : public ::testing::Test {
 protected:
  LogNameCheckTest() {
    testing::write_sample_board(dir.path(), testing::SampleBoard());
    dir.write("DORINFO1.DEF", "drop file\r\n");
    dir.write("HOPGAT.LOG", "old\r\n");
    dir.make_dir("Logs");
    fs::create_symlink(dir / "HOPGAT.LOG", dir / "link.log");
    fs::create_symlink(dir / "nowhere", dir / "dangling.log");
    fs::create_symlink("loop.log", dir / "loop.log");
    fs::create_symlink(dir / "PCB/PCBOARD.SYS", dir / "sys.log");
    ::mkfifo((dir / "fifo.log").c_str(), 0600);
    have_device = ::mknod((dir / "null.log").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir / "sock.log";
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    have_socket = ::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    setup.pcboard_sys_path = dir / "PCB/PCBOARD.SYS";
    setup.pcboard_dat_path = dir.path() + "\\pcb\\pcboard.dat";
  }
  ~LogNameCheckTest() override { ::close(socket_fd); }

  // The refusal's message, or "" when the name is taken.
  std::string check(const std::string& log_name) {
    setup.log_file_name = log_name;
    try {
      check_log_name(inspector, setup);
    } catch (const LogNameRefused& refused) {
      EXPECT_EQ(refused.subject(), log_name);
      return refused.what();
    }
    return "";
  }

  testing::TempDir dir;
  testing::CurrentDirectory in_door{dir.path()};
  PosixFileInspector inspector;
  DoorSetup setup;
  bool have_device = false;
  bool have_socket = false;
  int socket_fd = -1;
};

TEST_F(LogNameCheckTest, RefusesWhatIsNotARegularFileOfItsOwn) {
  struct Case {
    std::string name;
    std::string message;
  };
  const std::string pcb = dir.path() + "/PCB/";
  std::vector<Case> cases{
      {"", "Bad file name (64): no log file name"},
      {"a+b.log", "Bad file name (64): a+b.log: a +, which the log's command lines cannot carry"},
      {"my log", "Bad file name (64): my log: a blank, which the log's command lines cannot carry"},
      {"fifo.log", "Path/File access error (75): fifo.log: a FIFO, not a regular file"},
      {"LOGS", "Path/File access error (75): LOGS: a directory, not a regular file"},
      {"C:\\", "Path/File access error (75): C:\\: a directory, not a regular file"},
      {"dangling.log", "Path/File access error (75): dangling.log: a link that leads to no file"},
      {"loop.log", "Path/File access error (75): loop.log: a link that leads to no file"},
      {"hopgat.dat", "Path/File access error (75): hopgat.dat: the door's own file HOPGAT.DAT"},
      {"BoardId.Cfg", "Path/File access error (75): BoardId.Cfg: the door's own file BOARDID.CFG"},
      {"dorinfo1.def",
       "Path/File access error (75): dorinfo1.def: the door's own file DORINFO1.DEF"},
      {"hopgat.err", "Path/File access error (75): hopgat.err: the door's own file HOPGAT.ERR"},
      {"HOPLOG.HOL", "Path/File access error (75): HOPLOG.HOL: the door's own file hoplog.hol"},
      {"hoplog.wait", "Path/File access error (75): hoplog.wait: the door's own file hoplog.WAI"},
      {"Logs/hoplog.lck",
       "Path/File access error (75): Logs/hoplog.lck: the door's own file hoplog.lck"},
      {pcb + "PCBOARD.DAT",
       "Path/File access error (75): " + pcb + "PCBOARD.DAT: the door's own file PCBOARD.DAT"},
      {"./PCB/../PCB/pcboard.sys",
       "Path/File access error (75): ./PCB/../PCB/pcboard.sys: the door's own file PCBOARD.SYS"},
      {"sys.log", "Path/File access error (75): sys.log: the door's own file PCBOARD.SYS"},
      {"Hopinst.Sav", "Path/File access error (75): Hopinst.Sav: the door's own file hopinst.sav"},
  };
  if (have_device) {
    cases.push_back({"null.log",
                     "Path/File access error (75): null.log: a device, not a "
                     "regular file"});
  }
  if (have_socket) {
    cases.push_back({"sock.log",
                     "Path/File access error (75): sock.log: a socket, not a "
                     "regular file"});
  }
  for (const Case& c : cases) EXPECT_EQ(check(c.name), c.message) << c.name;
  EXPECT_TRUE(have_device) << "mknod needs root; the device case was not run";
}

// A door file name that cannot be looked at (a PCBOARD.SYS named with a wildcard) is no file
// the log can be; the check goes on with the door's other files.
TEST_F(LogNameCheckTest, OwnFileThatCannotBeLookedAtDoesNotEndTheCheck) {
  setup.pcboard_sys_path = dir.path() + "/PCB/PCBOARD*.SYS";
  const std::string dat = dir.path() + "/PCB/PCBOARD.DAT";
  EXPECT_EQ(check(dat),
            "Path/File access error (75): " + dat + ": the door's own file PCBOARD.DAT");
}

TEST_F(LogNameCheckTest, TakesARegularFileALinkToOneANewNameAndAMissingDirectory) {
  for (const std::string& name :
       {std::string("HOPGAT.LOG"), std::string("link.log"), std::string("new.log"),
        std::string("LOGS\\DOOR.LOG"), std::string("NOSUCH\\DOOR.LOG"), dir / "hopgat.log",
        std::string(250, 'L'), std::string("usage.text")}) {
    EXPECT_EQ(check(name), "") << name;
  }
}

// Under the lock the log is checked again as pinned: the pin of each name gets the answer the
// name got.
TEST_F(LogNameCheckTest, PinnedLogGetsTheAnswerOfItsName) {
  PosixFileSystem files;
  std::vector<std::string> names{"fifo.log",   "LOGS",        "dangling.log",    "loop.log",
                                 "hopgat.dat", "BoardId.Cfg", "dorinfo1.def",    "hopgat.err",
                                 "HOPLOG.HOL", "hoplog.wait", "Logs/hoplog.lck", "sys.log",
                                 "HOPGAT.LOG", "link.log",    "new.log",         "LOGS\\DOOR.LOG",
                                 "usage.text"};
  if (have_device) names.emplace_back("null.log");
  if (have_socket) names.emplace_back("sock.log");
  for (const std::string& name : names) {
    const std::string expected = check(name);
    std::string got;
    try {
      check_pinned_log(inspector, setup, files.pin(command_file_name(name))->facts());
    } catch (const LogNameRefused& refused) {
      got = refused.what();
    }
    EXPECT_EQ(got, expected) << name;
  }
}

// Another node's door directory beside this one: a log that leads to any file named as one a
// door directory holds, in any case, directly or through a link, made or not yet, is refused
// by its name and by its pin; names that only begin like one are taken.
TEST_F(LogNameCheckTest, RefusesAFileOfAnyDoorDirectoryByItsNameInAnyCase) {
  dir.make_dir("node0");
  for (const char* name :
       {"HOPGAT.DAT", "boardid.cfg", "PCBOARD.SYS", "Pcboard.Dat", "DORINFO1.DEF", "hopgat.err"}) {
    dir.write(std::string("node0/") + name, "another node's\r\n");
    fs::create_symlink(dir / ("node0/" + std::string(name)),
                       dir / ("Logs/" + std::string(name) + ".log"));
  }
  struct Case {
    std::string name;
    std::string file;  // empty: taken
  };
  const std::vector<Case> cases{
      {"Logs/HOPGAT.DAT.log", "HOPGAT.DAT"},
      {"Logs/boardid.cfg.log", "BOARDID.CFG"},
      {"Logs/PCBOARD.SYS.log", "PCBOARD.SYS"},
      {"Logs/Pcboard.Dat.log", "PCBOARD.DAT"},
      {"Logs/DORINFO1.DEF.log", "DORINFO1.DEF"},
      {"Logs/hopgat.err.log", "HOPGAT.ERR"},
      {"node0\\BOARDID.CFG", "BOARDID.CFG"},
      {"Logs/hopgat.dat", "HOPGAT.DAT"},
      {"node0/HOPGAT.DAT.LOG", ""},
      {"node0/PCBOARD.SY", ""},
  };
  PosixFileSystem files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = c.file.empty() ? ""
                                                : "Path/File access error (75): " + c.name +
                                                      ": a door directory's file " + c.file;
    EXPECT_EQ(check(c.name), expected);
    std::string pinned;
    try {
      check_pinned_log(inspector, setup, files.pin(command_file_name(c.name))->facts());
    } catch (const LogNameRefused& refused) {
      pinned = refused.what();
    }
    EXPECT_EQ(pinned, expected);
  }
  EXPECT_EQ(dir.read("node0/boardid.cfg"), "another node's\r\n");
}

// Looks that give, for each name, the facts listed for it in turn (the last one for good),
// as other nodes replacing files between two looks make them.
class ChangingInspector : public FileInspector {
 public:
  explicit ChangingInspector(std::map<std::string, std::vector<std::string>> identities)
      : identities_(std::move(identities)) {}
  FileFacts inspect(std::string_view dos_name) override {
    auto found = identities_.find(std::string(dos_name));
    if (found == identities_.end()) return {};
    std::vector<std::string>& left = found->second;
    FileFacts facts{FileKind::Regular, left.front()};
    if (left.size() > 1) left.erase(left.begin());
    return facts;
  }

 private:
  std::map<std::string, std::vector<std::string>> identities_;
};

// The log's file number, freed when another node replaced the log, has come back as that of
// the DORINFO1.DEF another node just wrote: no refusal, since the log was replaced between
// the looks. The same match with the log unchanged is a refusal.
TEST(LogNameCheckRaceTest, FileNumberOfAReplacedLogSeenAgainOnADropFileIsNoMatch) {
  DoorSetup setup;
  setup.log_file_name = "HOPGAT.LOG";
  ChangingInspector replaced({{"HOPGAT.LOG", {"1:50", "1:51"}}, {"DORINFO1.DEF", {"1:50"}}});
  EXPECT_NO_THROW(check_log_name(replaced, setup));
  ChangingInspector same({{"HOPGAT.LOG", {"1:50"}}, {"DORINFO1.DEF", {"1:50"}}});
  EXPECT_THROW(check_log_name(same, setup), LogNameRefused);
}

// Busy nodes replace the log on several looks in a row, its freed file number coming back on
// DORINFO1.DEF each time: the check looks again until the log holds still. A log replaced on
// every look, for good, is refused in the end rather than looked at for ever.
TEST(LogNameCheckRaceTest, LogReplacedOnSeveralLooksInARowIsLookedAtUntilItHoldsStill) {
  DoorSetup setup;
  setup.log_file_name = "HOPGAT.LOG";
  ChangingInspector settles({{"HOPGAT.LOG", {"1:1", "1:2", "1:3", "1:4", "1:5", "1:6", "1:7"}},
                             {"DORINFO1.DEF", {"1:1", "1:3", "1:5", "1:8"}}});
  EXPECT_NO_THROW(check_log_name(settles, setup));
  std::vector<std::string> log_looks;
  std::vector<std::string> drop_looks;
  for (int i = 0; i < 100; ++i) {
    log_looks.push_back("2:" + std::to_string(i));
    if (i % 2 == 0) drop_looks.push_back("2:" + std::to_string(i));
  }
  ChangingInspector never({{"HOPGAT.LOG", log_looks}, {"DORINFO1.DEF", drop_looks}});
  EXPECT_THROW(check_log_name(never, setup), LogNameRefused);
}

}  // namespace
}  // namespace hopgate
