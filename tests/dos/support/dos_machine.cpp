#include "tests/dos/support/dos_machine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

#include "tests/support/child_process.h"

namespace hopgate::testing {
namespace {

namespace fs = std::filesystem;

// The batch files that run a case and keep each errorlevel live in a folder of their own.
constexpr std::string_view kRunnerDir = "TEST";

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// ELSAVE.BAT N writes the errorlevel standing when it is called to C:\TEST\ELN.TXT.
// "IF ERRORLEVEL n" holds for n and above, so the tests go from the highest down.
std::string errorlevel_saver() {
  std::vector<std::string> lines{"@ECHO OFF"};
  for (int n = 255; n >= 1; --n)
    lines.push_back("IF ERRORLEVEL " + std::to_string(n) + " GOTO E" + std::to_string(n));
  lines.push_back("ECHO 0 > C:\\TEST\\EL%1.TXT");
  lines.push_back("GOTO END");
  for (int n = 1; n <= 255; ++n) {
    lines.push_back(":E" + std::to_string(n));
    lines.push_back("ECHO " + std::to_string(n) + " > C:\\TEST\\EL%1.TXT");
    lines.push_back("GOTO END");
  }
  lines.push_back(":END");
  return dos_text(lines);
}

std::string dosbox_conf(const std::string& drive_c, CallerLine line, int port) {
  std::string serial = "disabled";
  if (line != CallerLine::kNone) {
    serial = "nullmodem server:127.0.0.1 port:" + std::to_string(port);
    if (line == CallerLine::kTransparent) serial += " transparent:1";
  }
  return "[sdl]\noutput=surface\n"
         "[dosbox]\nmachine=svga_s3\nmemsize=31\n"
         "[cpu]\ncore=auto\ncputype=auto\ncycles=max\n"
         "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
         "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\n"
         "[serial]\nserial1=" +
         serial +
         "\nserial2=disabled\n"
         "[dos]\nxms=true\nems=true\numb=true\n"
         "[autoexec]\nmount c \"" +
         drive_c + "\"\nc:\ncall C:\\TEST\\RUN.BAT\nexit\n";
}

// The caller's end of COM1: a listening socket on 127.0.0.1 that DOSBox joins as it starts,
// read on a thread of its own until DOSBox closes it or the test stops it.
class CallerEnd {
 public:
  explicit CallerEnd(std::string sends) : sends_(std::move(sends)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("no socket for the caller's line");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // any free port
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ::close(listener_);
      throw std::runtime_error("the caller's line could not listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    reader_ = std::thread([this] { serve(); });
  }
  ~CallerEnd() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // Stops reading (once DOSBox has ended) and gives all that came.
  std::string finish() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    return received_;
  }

 private:
  // Waits for `fd` to be readable, looking at the stop request every 50 ms.
  bool readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }
  void serve() {
    if (!readable(listener_)) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    const int on = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (!sends_.empty()) (void)!::write(connection, sends_.data(), sends_.size());
    char buffer[4096];
    // After the stop request, what is already buffered is still taken.
    while (true) {
      const bool stopping = stop_;
      pollfd p{connection, POLLIN, 0};
      const int ready = ::poll(&p, 1, stopping ? 0 : 50);
      if (ready <= 0) {
        if (stopping) break;
        continue;
      }
      const ssize_t got = ::read(connection, buffer, sizeof buffer);
      if (got <= 0) break;
      received_.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(connection);
  }

  std::string sends_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::string received_;
  std::thread reader_;
};

// Watches one directory of the machine and kills DOSBox at once when the n-th change to its
// entries comes: a file made, written and closed, renamed or removed there. What DOSBox does
// on the host's files is what the DOS program asked of DOS, so this ends the program as a
// reset or a power cut would, just after that step.
class KillAtChange {
 public:
  KillAtChange(const std::string& dir, int nth) : nth_(nth) {
    fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ < 0 || ::inotify_add_watch(
                       fd_, dir.c_str(),
                       IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE) < 0)
      throw std::runtime_error("the directory " + dir + " cannot be watched");
  }
  ~KillAtChange() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
    ::close(fd_);
  }
  void start(pid_t dosbox) {
    watcher_ = std::thread([this, dosbox] { watch(dosbox); });
  }
  // Stops watching; gives the change at which DOSBox was killed, "" when none was.
  std::string finish() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
    return killed_at_;
  }

 private:
  void watch(pid_t dosbox) {
    alignas(inotify_event) char buffer[4096];
    int seen = 0;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (++seen != nth_) continue;
        ::kill(dosbox, SIGKILL);
        killed_at_ = std::string(event->mask & IN_CREATE        ? "made "
                                 : event->mask & IN_CLOSE_WRITE ? "written "
                                 : event->mask & IN_MOVED_FROM  ? "renamed from "
                                 : event->mask & IN_MOVED_TO    ? "renamed to "
                                                                : "removed ") +
                     (event->len ? event->name : "");
        return;
      }
    }
  }

  int nth_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::string killed_at_;
  std::thread watcher_;
};

}  // namespace

std::string with_errors_to(std::string_view name, std::string_view command) {
  return "C:\\BIN\\REDIR.EXE -e C:\\TEST\\" + std::string(name) + " " + std::string(command);
}

std::string with_output_to(std::string_view out, std::string_view err, std::string_view command) {
  return "C:\\BIN\\REDIR.EXE -o C:\\TEST\\" + std::string(out) + " -e C:\\TEST\\" +
         std::string(err) + " " + std::string(command);
}

std::string dos_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string undo_line_escapes(std::string_view received) {
  std::string data;
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (static_cast<unsigned char>(received[i]) != 0xFF) {
      data += received[i];
    } else if (i + 1 < received.size()) {
      if (static_cast<unsigned char>(received[i + 1]) == 0xFF) data += '\xFF';
      ++i;
    }
  }
  return data;
}

DosMachine::DosMachine() {
  dir_.make_dir("c");
  dir_.make_dir("home");
  make_dir(std::string(kRunnerDir));
  copy_in(HOPGATE_DOS_REDIR, "BIN\\REDIR.EXE");
  copy_in(HOPGATE_DOS_SCREEN_DUMP, "BIN\\SCRDUMP.EXE");
  copy_in(HOPGATE_DOS_SETTLE, "BIN\\SETTLE.EXE");
  add_dpmi_host("BIN");
}

void DosMachine::add_dpmi_host(std::string_view dos_dir) const {
  copy_in(HOPGATE_CWSDPMI, std::string(dos_dir) + (dos_dir.empty() ? "" : "\\") + "CWSDPMI.EXE");
}

std::string DosMachine::host_path(std::string_view dos_name) const {
  std::string name = upper(dos_name);
  std::replace(name.begin(), name.end(), '\\', '/');
  return dir_ / "c" + (name.empty() ? "" : "/" + name);
}

void DosMachine::write(std::string_view dos_name, std::string_view bytes) const {
  const fs::path path = host_path(dos_name);
  fs::create_directories(path.parent_path());
  write_host_file(path.string(), bytes);
}

std::string DosMachine::read(std::string_view dos_name) const {
  return read_host_file(host_path(dos_name));
}

bool DosMachine::exists(std::string_view dos_name) const { return fs::exists(host_path(dos_name)); }

void DosMachine::make_dir(std::string_view dos_name) const {
  fs::create_directories(host_path(dos_name));
}

void DosMachine::remove(std::string_view dos_name) const { fs::remove(host_path(dos_name)); }

void DosMachine::copy_in(const std::string& host_file, std::string_view dos_name) const {
  const fs::path path = host_path(dos_name);
  fs::create_directories(path.parent_path());
  fs::copy_file(host_file, path, fs::copy_options::overwrite_existing);
}

std::vector<std::string> DosMachine::names_in(std::string_view dos_dir) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(host_path(dos_dir)))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

DosRunResult DosMachine::run(const std::vector<std::string>& commands, CallerLine line,
                             std::chrono::seconds bound, std::string_view caller_sends) {
  return run_session(commands, line, bound, caller_sends, "", 0);
}

DosRunResult DosMachine::run_killed_at(const std::vector<std::string>& commands,
                                       std::string_view watched_dir, int nth_change,
                                       CallerLine line) {
  return run_session(commands, line, std::chrono::seconds(60), {}, watched_dir, nth_change);
}

DosRunResult DosMachine::run_session(const std::vector<std::string>& commands, CallerLine line,
                                     std::chrono::seconds bound, std::string_view caller_sends,
                                     std::string_view watched_dir, int nth_change) {
  const std::string runner(kRunnerDir);
  for (const auto& entry : fs::directory_iterator(host_path(runner))) fs::remove(entry.path());
  std::vector<std::string> batch{"@ECHO OFF", "C:", "CD \\"};
  for (std::size_t i = 0; i < commands.size(); ++i) {
    batch.push_back(commands[i]);
    batch.push_back("CALL C:\\TEST\\ELSAVE.BAT " + std::to_string(i + 1));
  }
  // DOSBox hands what its UART sent to the socket in its own time: a moment for the last
  // bytes before the session ends (seen lost at 2400 bit/s without it).
  if (line != CallerLine::kNone) batch.push_back("C:\\BIN\\SETTLE.EXE 300");
  write(runner + "\\RUN.BAT", dos_text(batch));
  write(runner + "\\ELSAVE.BAT", errorlevel_saver());

  std::optional<CallerEnd> caller;
  if (line != CallerLine::kNone) caller.emplace(std::string(caller_sends));
  const std::string conf = dir_ / "dosbox.conf";
  write_host_file(conf, dosbox_conf(dir_ / "c", line, caller ? caller->port() : 0));
  const std::string log = dir_ / "dosbox.log";
  // No display and no sound: SDL's dummy drivers. The environment is made before the fork, as
  // the caller's thread runs beside it.
  std::vector<std::string> environment{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                       "HOME=" + dir_ / "home"};
  if (const char* path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string conf_arg = conf;
  char dosbox_path[] = HOPGATE_DOSBOX;
  char conf_option[] = "-conf";
  char* argv[] = {dosbox_path, conf_option, conf_arg.data(), nullptr};

  std::optional<KillAtChange> killer;
  if (nth_change > 0) killer.emplace(host_path(watched_dir), nth_change);
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork_for_test();
  if (pid < 0) throw std::runtime_error("DOSBox could not be started");
  if (pid == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
    ::execve(dosbox_path, argv, envp.data());
    ::_exit(127);
  }
  ChildProcess dosbox(pid);
  if (killer) killer->start(pid);
  DosRunResult result;
  const std::optional<int> status = dosbox.wait_raw_for(bound);
  if (!status) {
    result.timed_out = true;
    dosbox.kill();
  }
  if (killer) result.killed_at = killer->finish();
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (caller) {
    const std::string received = caller->finish();
    result.caller_bytes = line == CallerLine::kInBand ? undo_line_escapes(received) : received;
  }
  result.dosbox_log = read_host_file(log);
  for (std::size_t i = 1; i <= commands.size(); ++i) {
    const std::string saved = runner + "\\EL" + std::to_string(i) + ".TXT";
    int level = -1;
    if (exists(saved)) {
      std::string digits;
      for (char c : read(saved))
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
      if (!digits.empty()) level = std::stoi(digits);
    }
    result.errorlevels.push_back(level);
  }
  return result;
}

}  // namespace hopgate::testing
