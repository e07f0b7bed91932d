#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/program_host.h"

namespace hopgate::testing {
namespace {

int open_master(std::string* device, bool unlock = true) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || (unlock && ::unlockpt(master) != 0)) {
    throw std::runtime_error("cannot open a pseudo-terminal");
  }
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) throw std::runtime_error("ptsname failed");
  *device = name;
  return master;
}

// Reads what is there within `timeout`; false when nothing came (or the other side is gone).
bool read_into(int fd, std::string* out, milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return false;
  char buffer[4096];
  ssize_t count = ::read(fd, buffer, sizeof buffer);
  if (count <= 0) return false;  // EIO once the last holder of the device side has closed it
  out->append(buffer, static_cast<std::size_t>(count));
  return true;
}

}  // namespace

PtyPair::PtyPair() {
  master_ = open_master(&device_);
  // Keep the device side open for the setup only; the program under test opens it itself.
  int slave = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) throw std::runtime_error("cannot open " + device_);
  termios mode{};
  ::tcgetattr(slave, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(slave, TCSANOW, &mode);
  ::close(slave);
  port_ = std::make_unique<PortLink>(device_);
}

PtyPair::~PtyPair() {
  if (master_ >= 0) ::close(master_);
  if (held_device_ >= 0) ::close(held_device_);
}

const std::string& PtyPair::designation() const { return port_->designation(); }

void PtyPair::drain() const {
  char buffer[4096];
  pollfd ready{master_, POLLIN, 0};
  while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
    if (::read(master_, buffer, sizeof buffer) <= 0) return;
  }
}

std::string PtyPair::read_all(milliseconds quiet) {
  std::string out;
  while (master_ >= 0 && read_into(master_, &out, quiet)) {
  }
  return out;
}

termios PtyPair::line_mode() const {
  int fd = ::open(device_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios mode{};
  const bool read = fd >= 0 && ::tcgetattr(fd, &mode) == 0;
  if (fd >= 0) ::close(fd);
  if (!read) throw std::runtime_error("cannot read " + device_);
  return mode;
}

void PtyPair::set_line_mode(const termios& mode) const {
  int fd = ::open(device_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const bool set = fd >= 0 && ::tcsetattr(fd, TCSANOW, &mode) == 0;
  if (fd >= 0) ::close(fd);
  if (!set) throw std::runtime_error("cannot set " + device_);
}

void PtyPair::spoil_line_mode() const {
  termios mode = line_mode();
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CLOCAL);
  mode.c_cflag |= CS7 | PARENB | CSTOPB | CRTSCTS | HUPCL;
  mode.c_iflag |= IXON | IXOFF;
  mode.c_oflag |= OPOST | ONLCR;
  ::cfsetospeed(&mode, B38400);
  ::cfsetispeed(&mode, B38400);
  set_line_mode(mode);
}

std::size_t PtyPair::fill_line() const {
  const int fd = ::open(device_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + device_);
  const std::string block(4096, 'x');
  std::size_t total = 0;
  // The kernel moves what waits towards the far end on in steps of its own, making room
  // again a moment after a write found none: the line is full once a pause brings no room.
  for (bool took = true; took;) {
    took = false;
    for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) {
      total += static_cast<std::size_t>(n);
      took = true;
    }
    ::poll(nullptr, 0, 100);
  }
  ::close(fd);
  return total;
}

void PtyPair::close_master() {
  if (master_ < 0) return;
  // The kernel frees a pseudo-terminal's number when both of its sides are closed: an open
  // device side keeps it, and the hang-up reaches every holder of the device all the same.
  if (held_device_ < 0) {
    held_device_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  ::close(master_);
  master_ = -1;
}

LockedPty::LockedPty() { master_ = open_master(&device_, false); }

LockedPty::~LockedPty() { ::close(master_); }

PtyProgram::PtyProgram(const std::string& path, const std::string& cwd,
                       const std::vector<std::string>& args) {
  std::string device;
  master_ = open_master(&device);
  std::vector<std::string> argv_text = program_command(path, args);
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_ = fork_for_test();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setsid();
    int slave = ::open(device.c_str(), O_RDWR | O_CLOEXEC);  // becomes the controlling terminal
    if (slave < 0 || ::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(slave, 2) < 0 ||
        ::chdir(cwd.c_str()) != 0) {
      ::_exit(126);
    }
    ::ioctl(0, TIOCSCTTY, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

PtyProgram::~PtyProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

void PtyProgram::type(std::string_view keys) {
  while (!keys.empty()) {
    ssize_t count = ::write(master_, keys.data(), keys.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot type at the terminal");
    }
    keys.remove_prefix(static_cast<std::size_t>(count));
  }
}

bool PtyProgram::read_some(milliseconds timeout) {
  return master_ >= 0 && read_into(master_, &output_, timeout);
}

bool PtyProgram::reaped(bool kill_it) {
  if (pid_ <= 0) return true;
  if (kill_it) ::kill(pid_, SIGKILL);
  int status = 0;
  if (::waitpid(pid_, &status, kill_it ? 0 : WNOHANG) != pid_) return false;
  pid_ = -1;
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

bool PtyProgram::wait_for(std::string_view text, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::size_t at = output_.find(text, consumed_);
    if (at != std::string::npos) {
      consumed_ = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Once the program has ended and everything it wrote is read, nothing more can come.
    if (!read_some(milliseconds(50)) && reaped(false) && !read_some(milliseconds(50))) {
      return output_.find(text, consumed_) != std::string::npos && wait_for(text, timeout);
    }
  }
}

int PtyProgram::wait_exit(milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!reaped(false)) {
    if (std::chrono::steady_clock::now() > deadline) reaped(true);
    read_some(milliseconds(20));
  }
  while (read_some(milliseconds(50))) {
  }
  return exit_status_;
}

void PtyProgram::hang_up() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

std::string screen_text(const std::string& raw) {
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
      i += 2;
      while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e)) ++i;
      continue;
    }
    if (raw[i] != '\r') text.push_back(raw[i]);
  }
  return text;
}

}  // namespace hopgate::testing
