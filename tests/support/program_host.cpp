#include "tests/support/program_host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <stdexcept>

#include "host/host_map.h"

namespace hopgate::testing {
namespace {

// The ports that PortLinks of this process hold.
[[maybe_unused]] std::set<int>& held_ports() {
  static std::set<int> held;
  return held;
}

#if HOPGATE_TARGET_WINDOWS
constexpr const char* kRunner = HOPGATE_PROGRAM_RUNNER;
constexpr const char* kPorts = HOPGATE_WINE_PORTS;
constexpr int kPortCount = HOPGATE_WINE_PORT_COUNT;
#endif

}  // namespace

std::vector<std::string> program_command(const std::string& path,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> command;
#if HOPGATE_TARGET_WINDOWS
  command.emplace_back(kRunner);
#endif
  command.push_back(path);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

std::string plain_screen(std::string_view text) {
  if (!kWindowsPrograms) return std::string(text);
  std::string screen;
  for (char c : text) {
    if (c == '\n') screen.push_back('\r');
    screen.push_back(c);
  }
  return screen;
}

std::string console_screen(const std::string& raw) {
  if (!kWindowsPrograms) return raw;
  std::string text = std::regex_replace(raw, std::regex("\x1b\\[\\?25[lh]"), "");
  text = std::regex_replace(text, std::regex("(\x1b\\[K\r\r\n)*\x1b\\[K\x1b\\[H"), "\x1b[H");
  text = std::regex_replace(text, std::regex("(\x1b\\[H)+"), "\x1b[H");
  text = std::regex_replace(text, std::regex("\r\r\n"), "\r\n");
  if (text.ends_with("\x1b[m")) text.resize(text.size() - 3);
  return text;
}

PortLink::PortLink(const std::string& target) {
#if HOPGATE_TARGET_WINDOWS
  // The first port that no test process holds (this one included: a lock of its own would
  // wait for itself); with none free, the wait for one that this process does not hold.
  std::set<int>& held_here = held_ports();
  for (int pass = 0; pass < 2 && lock_fd_ < 0; ++pass) {
    for (int n = 1; n <= kPortCount && lock_fd_ < 0; ++n) {
      if (held_here.count(n) != 0) continue;
      const std::string lock = std::string(kPorts) + "/com" + std::to_string(n) + ".lock";
      const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) throw std::runtime_error("cannot open " + lock);
      if (::flock(fd, pass == 0 ? LOCK_EX | LOCK_NB : LOCK_EX) != 0) {
        ::close(fd);
        continue;
      }
      held_here.insert(n);
      port_ = n;
      lock_fd_ = fd;
      designation_ = "COM" + std::to_string(n);
      // Re-pointed in one step: Wine never finds the link missing.
      const std::string link = std::string(kPorts) + "/com" + std::to_string(n);
      const std::string fresh = link + ".new";
      ::unlink(fresh.c_str());
      if (::symlink(target.c_str(), fresh.c_str()) != 0 ||
          ::rename(fresh.c_str(), link.c_str()) != 0) {
        throw std::runtime_error("cannot point " + link + " at " + target);
      }
    }
  }
  if (lock_fd_ < 0) throw std::runtime_error("no Wine serial port to be had");
#else
  designation_ = target;
#endif
}

PortLink::~PortLink() {
#if HOPGATE_TARGET_WINDOWS
  if (lock_fd_ >= 0) ::close(lock_fd_);
  held_ports().erase(port_);
#endif
}

std::string host_name_of(const std::string& path) {
  const std::filesystem::path given(path);
  std::string name = (std::filesystem::canonical(given.parent_path()) / given.filename()).string();
  if (!kWindowsPrograms) return name;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return "Z:" + name;
}

std::vector<std::string> default_map_check_lines() {
  if (kWindowsPrograms) return {};
  // The one this build's programs read when none is named.
  const std::string map(default_host_map_file());
  if (std::filesystem::exists(map)) return {"hopgat: ok: " + map + ", reading the host map"};
  return {"hopgat: ok: no host map (" + map +
          " is not there), COMn: and drive letters by this host's own rules"};
}

std::string dos_root() { return kWindowsPrograms ? "Z:" : "C:"; }

std::string absent_port() { return kWindowsPrograms ? "COM200" : "/dev/nonexistent"; }

}  // namespace hopgate::testing
