#include "tests/support/other_user.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tests/support/child_process.h"

namespace hopgate::testing {

std::optional<OtherUser> other_user(const std::string& name, std::string& why_not) {
  if (::geteuid() != 0) {
    why_not = "only root can run a process as another user";
    return std::nullopt;
  }
  const passwd* entry = ::getpwnam(name.c_str());
  if (entry == nullptr) {
    why_not = "no user " + name + " here to run as";
    return std::nullopt;
  }
  return OtherUser{name, entry->pw_uid, entry->pw_gid};
}

bool become(const OtherUser& user) {
  return ::setgroups(1, &user.gid) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0;
}

std::string unreachable_for(const OtherUser& user, const std::string& path, int mode) {
  // Every directory on the way, then the file: made here, since the child only asks.
  const std::filesystem::path whole = std::filesystem::absolute(path).lexically_normal();
  std::vector<std::string> steps;
  std::filesystem::path walked;
  for (const auto& part : whole) {
    walked /= part;
    steps.push_back(walked.string());
  }
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    return "no pipe to ask through: " + std::string(std::strerror(errno));
  const pid_t pid = fork_for_test();
  if (pid == 0) {
    ::close(report[0]);
    // What is written: the step that stopped the user and its errno, or nothing at all.
    int answer[2] = {-1, 0};
    if (!become(user)) {
      answer[1] = errno;
    } else {
      for (std::size_t i = 0; i < steps.size(); ++i) {
        const bool last = i + 1 == steps.size();
        if (::access(steps[i].c_str(), last ? mode : X_OK) != 0) {
          answer[0] = static_cast<int>(i);
          answer[1] = errno;
          break;
        }
      }
    }
    const bool told = answer[1] == 0 || ::write(report[1], answer, sizeof answer) == sizeof answer;
    ::_exit(told ? 0 : 1);
  }
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return "no process to ask as " + user.name + ": " + std::strerror(errno);
  }
  ChildProcess asker(pid);
  int answer[2] = {-1, 0};
  const ssize_t got = ::read(report[0], answer, sizeof answer);
  ::close(report[0]);
  const int status = asker.wait();
  if (status != 0) return "the process that asked as " + user.name + " failed";
  if (got == 0) return {};
  if (got != sizeof answer) return "no answer from the process that asked as " + user.name;
  if (answer[0] < 0) {
    return "could not become " + user.name + ": " + std::strerror(answer[1]);
  }
  const std::string& stop = steps[static_cast<std::size_t>(answer[0])];
  const std::string what = stop == steps.back() ? stop : stop + " on the way to " + path;
  return user.name + " may not reach " + what + " (" + std::strerror(answer[1]) + ")";
}

ProgramCopy::ProgramCopy(const std::string& program, const OtherUser& user) {
  // /tmp itself, not TMPDIR: a TMPDIR of the test's own user may be closed to others.
  std::string name = "/tmp/hopgate-program-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) {
    why_not_ = "no directory for a copy of " + program + " under /tmp: " + std::strerror(errno);
    return;
  }
  dir_ = name;
  path_ = dir_ + "/" + std::filesystem::path(program).filename().string();
  std::error_code error;
  std::filesystem::copy_file(program, path_, error);
  if (error) {
    why_not_ = "could not copy " + program + " to " + path_ + ": " + error.message();
    return;
  }
  if (::chmod(dir_.c_str(), 0755) != 0 || ::chmod(path_.c_str(), 0755) != 0) {
    why_not_ = "could not open " + path_ + " to others: " + std::strerror(errno);
    return;
  }
  why_not_ = unreachable_for(user, path_, X_OK);
}

ProgramCopy::~ProgramCopy() {
  if (dir_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace hopgate::testing
