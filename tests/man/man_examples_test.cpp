// The manual pages' examples, run as they are written there, on a board laid out at the paths
// they name: hopinst(1)'s piped dialogue, then hopgat(1)'s door batch file on the setup it
// saved. The board's /bbs is made in a root of the test's own (a mount namespace and chroot, so
// the machine's / is not touched), where the built programs are the ones on the PATH.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pcboard_dat_builder.h"
#include "tests/support/pty.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;

// The example blocks of a manual page (between .nf/.RS and .RE/.fi) as a shell reads them:
// roff's escapes for a backslash and a minus taken back.
std::vector<std::string> examples_of(const std::string& page) {
  std::vector<std::string> examples;
  const std::string start = ".nf\n.RS\n";
  const std::string end = ".RE\n.fi\n";
  for (std::size_t at = page.find(start); at != std::string::npos; at = page.find(start, at)) {
    at += start.size();
    const std::size_t stop = page.find(end, at);
    if (stop == std::string::npos) break;
    std::string text;
    const std::string raw = page.substr(at, stop - at);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == 'e' || raw[i + 1] == '-')) {
        text += raw[i + 1] == 'e' ? '\\' : '-';
        ++i;
      } else {
        text += raw[i];
      }
    }
    examples.push_back(text);
    at = stop;
  }
  return examples;
}

std::string example_with(const std::string& page, const std::string& part) {
  for (const std::string& example : examples_of(page)) {
    if (example.find(part) != std::string::npos) return example;
  }
  ADD_FAILURE() << "no example with " << part;
  return {};
}

// Runs `script` with /bin/sh in the current directory, its standard output and error into
// `out`; gives its exit status, -1 when a signal ended it.
int run_shell(const std::string& script, const std::string& out) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) {
      ::_exit(126);
    }
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr int kNoRoot = 125;

// In a mount namespace of its own, makes `root` a copy of the machine's / (each name at the
// top bound to the real one) with an empty bbs of its own (root/bbs, on the real disk, so that
// the test sees what the examples left there), and goes into it. Gives false where that cannot
// be done (no mount namespace without privilege).
bool enter_own_root(const std::string& root) {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return false;
  }
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/", error)) {
    const std::string name = entry.path().filename().string();
    const std::string inside = root + "/" + name;
    if (name == "bbs" || name == "lost+found") continue;
    if (entry.is_symlink()) {
      fs::create_symlink(fs::read_symlink(entry.path()), inside, error);
    } else if (entry.is_directory()) {
      fs::create_directory(inside, error);
      if (::mount(entry.path().c_str(), inside.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        return false;
      }
    }
  }
  return !error && ::chroot(root.c_str()) == 0 && ::chdir("/") == 0;
}

TEST(ManExamplesTest, PipedInstallerAndDoorBatchFileRunAsWrittenAndEndAsTheTextSays) {
  const std::string hopinst_page =
      testing::read_host_file(std::string(SOURCE_DIR) + "/man/hopinst.1");
  const std::string hopgat_page =
      testing::read_host_file(std::string(SOURCE_DIR) + "/man/hopgat.1");
  const std::string install = example_with(hopinst_page, "| hopinst");
  const std::string batch = example_with(hopgat_page, "#!/bin/sh");
  ASSERT_FALSE(install.empty());
  ASSERT_FALSE(batch.empty());
  ASSERT_NE(batch.find("cd /bbs/doors/trivia"), std::string::npos) << batch;
  ASSERT_NE(batch.find("exec ./trivia-door"), std::string::npos) << batch;

  // The board at the paths the examples name, made before the new root is entered.
  testing::TempDir root;
  testing::PtyPair line;
  root.make_dir("bbs");
  root.make_dir("bbs/pcb");
  root.make_dir("bbs/doors");
  root.make_dir("bbs/doors/trivia");
  testing::SampleBoard board;
  root.write("bbs/pcb/PCBOARD.DAT", board.pcboard_dat.serial_device(line.device() + ":").text());
  root.write("bbs/pcb/PCBOARD.SYS", board.caller.bytes());
  // The door program the batch file starts: it says it ran, on the drop file it found.
  root.write("bbs/doors/trivia/trivia-door", "#!/bin/sh\nhead -n 1 DORINFO1.DEF > door-ran.txt\n");
  fs::permissions(root / "bbs/doors/trivia/trivia-door", fs::perms::owner_all);
  root.write("bbs/trivia.sh", batch);

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!enter_own_root(root.path())) ::_exit(kNoRoot);
    const std::string path = std::string(HOPINST_DIR) + ":" + HOPGAT_DIR + ":/usr/bin:/bin";
    if (::setenv("PATH", path.c_str(), 1) != 0) ::_exit(126);
    const int installed = run_shell(install, "/bbs/install.out");
    const int door = run_shell("sh /bbs/trivia.sh", "/bbs/door.out");
    ::_exit(installed == 0 && door == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoRoot) {
    GTEST_SKIP() << "no mount namespace here (needs root): the examples were not run";
  }
  const std::string shown = root.exists("bbs/install.out") ? root.read("bbs/install.out") : "";
  // "the exit status is 0 once both files are saved", each answer echoed after its prompt
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << shown << (root.exists("bbs/door.out") ? root.read("bbs/door.out") : "");
  EXPECT_NE(shown.find("Name/Location of PCBOARD.DAT file [C:\\PCB\\PCBOARD.DAT] "
                       "/bbs/pcb/PCBOARD.DAT\n"),
            std::string::npos)
      << shown;
  EXPECT_EQ(root.read("bbs/doors/trivia/hopgat.dat"),
            "/bbs/pcb/PCBOARD.SYS\r\n/bbs/pcb/PCBOARD.DAT\r\n2400\r\nUSAGE.LOG\r\nY\r\nTHE\r\n"
            "HERON'S\r\nNEST\r\n");
  EXPECT_EQ(root.read("bbs/doors/trivia/BOARDID.CFG"),
            "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM1\r\n");
  // The batch file ran hopgat, which greeted the caller and logged, and then the door.
  EXPECT_EQ(line.read_all(),
            "`Hopgate!'      Version 4.6 Beta 11/25/90 13:54:40\r\n"
            " \r\n \r\n \r\n \r\n \r\n \r\n"
            "Door Now Loading!\r\n");
  EXPECT_EQ(root.read("bbs/doors/trivia/door-ran.txt"), "The Heron's Nest BBS!\r\n");
  EXPECT_TRUE(root.exists("bbs/doors/trivia/USAGE.LOG"));
}

}  // namespace
}  // namespace hopgate
