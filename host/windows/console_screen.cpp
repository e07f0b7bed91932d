#include "host/windows/console_screen.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/windows/oem_name.h"

namespace hopgate {
namespace {

bool console_handle(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

// The console calls its control handler on a thread of its own, with no way to pass it an
// object: what it gives back is kept here. One console screen a process.
std::atomic<HANDLE> restore_handle{nullptr};
std::atomic<WORD> restore_attributes{0};
std::atomic<bool> restore_due{false};

// Gives the console its attributes back, then lets the next handler (in the end Windows'
// own, which ends the process) have the event.
BOOL WINAPI restore_on_control(DWORD) {
  if (restore_due.exchange(false)) {
    ::SetConsoleTextAttribute(restore_handle.load(), restore_attributes.load());
  }
  return FALSE;
}

}  // namespace

ConsoleScreen::ConsoleScreen(HANDLE out) : out_(out) {
  if (!out_.is_console()) return;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(out_.handle(), &info)) return;
  found_attributes_ = true;
  attributes_found_ = info.wAttributes;
  restore_handle.store(out_.handle());
  restore_attributes.store(attributes_found_);
  ::SetConsoleCtrlHandler(restore_on_control, TRUE);
}

ConsoleScreen::~ConsoleScreen() {
  if (!found_attributes_) return;
  ::SetConsoleCtrlHandler(restore_on_control, FALSE);
  restore_due.store(false);
  if (colored_) ::SetConsoleTextAttribute(out_.handle(), attributes_found_);
}

ConsoleOutput::ConsoleOutput(HANDLE out) : out_(out), console_(console_handle(out)) {}

void ConsoleOutput::write(std::string_view bytes) const {
  if (bytes.empty()) return;
  if (console_) {
    const std::wstring wide = wide_from_oem(bytes);
    DWORD written = 0;
    ::WriteConsoleW(out_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(out_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

unsigned short console_attributes(int color, unsigned short attributes) {
  if (color < 0 || color > 31) {
    throw std::out_of_range("colour number out of range: " + std::to_string(color));
  }
  return static_cast<unsigned short>((attributes & ~0x0Fu) | static_cast<unsigned>(color % 16));
}

void ConsoleScreen::clear_screen() {
  if (!out_.is_console()) return;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(out_.handle(), &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD home{0, 0};
  DWORD done = 0;
  ::FillConsoleOutputCharacterW(out_.handle(), L' ', cells, home, &done);
  // The cleared screen takes the colour in force, as a PC's does.
  ::FillConsoleOutputAttribute(out_.handle(), info.wAttributes, cells, home, &done);
  ::SetConsoleCursorPosition(out_.handle(), home);
}

void ConsoleScreen::set_color(int color) {
  if (!out_.is_console()) {
    console_attributes(color, 0);  // checked when redirected too
    return;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const WORD current =
      ::GetConsoleScreenBufferInfo(out_.handle(), &info) ? info.wAttributes : WORD{0x07};
  colored_ = true;
  restore_due.store(found_attributes_);
  ::SetConsoleTextAttribute(out_.handle(), console_attributes(color, current));
}

void ConsoleScreen::show(std::string_view text) { out_.write(text); }

void ConsoleScreen::end_line() { out_.write("\r\n"); }

bool ConsoleKeyboard::is_terminal() const { return console_handle(in_); }

std::optional<std::string> ConsoleKeyboard::read_line(std::size_t longest) {
  const bool console = console_handle(in_);
  bool dropped = false;      // bytes of this line past the bound were read and not kept
  std::uint64_t passed = 0;  // how many
  std::size_t scanned = 0;   // typed_ holds no line end before this
  for (;;) {
    const std::size_t end = typed_.find('\n', scanned);
    if (end != std::string::npos) {
      std::string line = typed_.substr(0, end);
      typed_.erase(0, end + 1);
      return given_line(std::move(line), dropped, longest, console);
    }
    // Of a line longer than the bound, nothing more is kept than tells that it is.
    if (typed_.size() > longest + 1) {
      passed += typed_.size() - (longest + 1);
      typed_.resize(longest + 1);
      dropped = true;
      // An input that never ends a line (a device) gives what follows as the next line.
      if (passed >= kLongestRestDropped) {
        return given_line(std::exchange(typed_, std::string()), dropped, longest, console);
      }
    }
    scanned = typed_.size();
    if (!read_more(console)) {
      if (typed_.empty()) return std::nullopt;
      // A last line without its line end still counts.
      return given_line(std::exchange(typed_, std::string()), dropped, longest, console);
    }
  }
}

bool ConsoleKeyboard::read_more(bool console) {
  if (console) {
    // The console edits and echoes the line; it comes in when Enter ends it, with CR LF.
    wchar_t buffer[512];
    DWORD count = 0;
    if (!::ReadConsoleW(in_, buffer, 512, &count, nullptr) || count == 0) return false;
    // Ctrl+Z at the start of a line ends console input, as it does for every console program.
    if (typed_.empty() && buffer[0] == 0x1A) return false;
    typed_ += oem_from_wide(std::wstring_view(buffer, count));
    return true;
  }
  // The end of the input and a read fault both leave the sysop with no way to answer.
  char buffer[4096];
  DWORD count = 0;
  if (!::ReadFile(in_, buffer, sizeof buffer, &count, nullptr) || count == 0) return false;
  typed_.append(buffer, count);
  return true;
}

std::string ConsoleKeyboard::given_line(std::string line, bool dropped, std::size_t longest,
                                        bool console) {
  // The CR of a CR LF line end is no part of the line.
  if (!dropped && !line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > longest + 1) line.resize(longest + 1);
  if (!console) {
    screen_.write(line);
    screen_.write("\r\n");
  }
  return line;
}

}  // namespace hopgate
