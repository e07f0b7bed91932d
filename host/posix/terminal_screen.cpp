#include "host/posix/terminal_screen.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <stdexcept>

namespace hopgate {
namespace {

// A signal handler can be given nothing but the signal: what it needs is kept here, and only
// read there. One terminal screen a process.
volatile sig_atomic_t color_in_force = 0;
volatile sig_atomic_t reset_fd = -1;
// The bytes the screen holds: its buffer, set once, and how many of them are not yet out.
// The count is set after the bytes are in and cleared before they go out, so that the handler
// never puts out a byte twice nor one not yet there.
std::atomic<const char*> held_bytes{nullptr};
volatile sig_atomic_t held_count = 0;

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written <= 0) return;  // nothing more can be done for the screen now
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

constexpr std::array<int, 4> kTerminationSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Only async-signal-safe calls: write(2), then the signal's default action, which the
// signal, blocked while its handler runs, takes on the handler's return.
void reset_and_end(int signal_number) {
  if (reset_fd >= 0) {
    const char* held = held_bytes.load();
    const int count = held_count;
    if (held != nullptr && count > 0) write_all(reset_fd, held, static_cast<std::size_t>(count));
    if (color_in_force != 0) write_all(reset_fd, kColorReset.data(), kColorReset.size());
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// ANSI foreground codes in PC palette order. The PC puts blue at 1 and red at 4, ANSI the
// other way round; the light colours 8 to 15 are ANSI's bright codes.
constexpr std::array<int, 16> kAnsiForeground = {30, 34, 32, 36, 31, 35, 33, 37,
                                                 90, 94, 92, 96, 91, 95, 93, 97};

}  // namespace

std::string ansi_color_sequence(int color) {
  if (color < 0 || color > 31) {
    throw std::out_of_range("colour number out of range: " + std::to_string(color));
  }
  // Blinking is set or cleared every time, so that a colour after a blinking one is steady.
  // Nothing else is touched: the background stays as the terminal has it.
  const char* blink = color >= 16 ? "5" : "25";
  return "\x1b[" + std::string(blink) + ";" + std::to_string(kAnsiForeground[color % 16]) + "m";
}

void finish_screen_on_termination(int fd) {
  reset_fd = fd;
  for (int signal_number : kTerminationSignals) {
    struct sigaction action {};
    // A signal that is ignored (a batch started with nohup) stays ignored.
    if (::sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) {
      continue;
    }
    action = {};
    action.sa_handler = reset_and_end;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
  }
}

void note_color_in_force(bool in_force) { color_in_force = in_force ? 1 : 0; }

TerminalScreen::TerminalScreen(std::FILE* out, bool ansi)
    : out_(out), ansi_(ansi), seen_by_handler_(reset_fd >= 0 && ::fileno(out) == reset_fd) {
  if (seen_by_handler_) held_bytes.store(held_.data());
}

TerminalScreen::~TerminalScreen() {
  if (colored_) {
    // Before the reset, so that a signal now cannot find the colour in force and send a second.
    note_color_in_force(false);
    put(kColorReset);
  }
  flush();
  if (seen_by_handler_) held_bytes.store(nullptr);
}

void TerminalScreen::put(std::string_view bytes) {
  if (held_size_ + bytes.size() > held_.size()) flush();
  if (bytes.size() > held_.size()) {
    std::fwrite(bytes.data(), 1, bytes.size(), out_);
    std::fflush(out_);
    return;
  }
  std::memcpy(held_.data() + held_size_, bytes.data(), bytes.size());
  held_size_ += bytes.size();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (seen_by_handler_) held_count = static_cast<sig_atomic_t>(held_size_);
}

void TerminalScreen::flush() {
  if (seen_by_handler_) held_count = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (held_size_ > 0) std::fwrite(held_.data(), 1, held_size_, out_);
  held_size_ = 0;
  std::fflush(out_);
}

void TerminalScreen::clear_screen() {
  if (ansi_) put("\x1b[2J\x1b[H");
}

void TerminalScreen::set_color(int color) {
  const std::string sequence = ansi_color_sequence(color);  // checked in plain mode too
  if (!ansi_) return;
  colored_ = true;
  note_color_in_force(true);
  put(sequence);
}

void TerminalScreen::show(std::string_view text) { put(text); }

void TerminalScreen::end_line() { put("\n"); }

}  // namespace hopgate
