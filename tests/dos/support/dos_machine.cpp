#include "tests/dos/support/dos_machine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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
  const std::string runner(kRunnerDir);
  for (const auto& entry : fs::directory_iterator(host_path(runner))) fs::remove(entry.path());
  std::vector<std::string> batch{"@ECHO OFF", "C:", "CD \\"};
  for (std::size_t i = 0; i < commands.size(); ++i) {
    batch.push_back(commands[i]);
    batch.push_back("CALL C:\\TEST\\ELSAVE.BAT " + std::to_string(i + 1));
  }
  write(runner + "\\RUN.BAT", dos_text(batch));
  write(runner + "\\ELSAVE.BAT", errorlevel_saver());

  std::optional<CallerEnd> caller;
  if (line != CallerLine::kNone) caller.emplace(std::string(caller_sends));
  const std::string conf = dir_ / "dosbox.conf";
  write_host_file(conf, dosbox_conf(dir_ / "c", line, caller ? caller->port() : 0));
  const std::string log = dir_ / "dosbox.log";
  const std::string home = "HOME=" + dir_ / "home";

  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork_for_test();
  if (pid < 0) throw std::runtime_error("DOSBox could not be started");
  if (pid == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::putenv(const_cast<char*>(home.c_str()));
    ::execlp(HOPGATE_DOSBOX, HOPGATE_DOSBOX, "-conf", conf.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ChildProcess dosbox(pid);
  DosRunResult result;
  const std::optional<int> status = dosbox.wait_raw_for(bound);
  if (!status) {
    result.timed_out = true;
    dosbox.kill();
  }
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
