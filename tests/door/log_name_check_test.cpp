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

#include "host/posix/posix_file_facts.h"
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
    socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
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

TEST_F(LogNameCheckTest, TakesARegularFileALinkToOneANewNameAndAMissingDirectory) {
  for (const std::string& name :
       {std::string("HOPGAT.LOG"), std::string("link.log"), std::string("new.log"),
        std::string("LOGS\\DOOR.LOG"), std::string("NOSUCH\\DOOR.LOG"), dir / "hopgat.log",
        std::string(250, 'L'), std::string("usage.text")}) {
    EXPECT_EQ(check(name), "") << name;
  }
}

}  // namespace
}  // namespace hopgate
