// The real platform objects of a POSIX host.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "host/clock.h"
#include "host/console.h"
#include "host/error_lines.h"
#include "host/file_facts.h"
#include "host/file_lock.h"
#include "host/file_operations.h"
#include "host/file_system.h"
#include "host/host_names.h"
#include "host/posix/line_keyboard.h"
#include "host/posix/posix_clock.h"
#include "host/posix/posix_error_lines.h"
#include "host/posix/posix_file_facts.h"
#include "host/posix/posix_file_lock.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/posix_host_names.h"
#include "host/posix/posix_serial_port.h"
#include "host/posix/posix_setup_probe.h"
#include "host/posix/posix_termination_signals.h"
#include "host/posix/terminal_screen.h"
#include "host/serial_port.h"
#include "host/setup_probe.h"
#include "host/termination_signals.h"

namespace hopgate {

std::unique_ptr<FileSystem> make_host_file_system(const HostMap& map) {
  return std::make_unique<PosixFileSystem>(map);
}

// Colours and clearing only when standard output is a terminal; a log or a pipe gets plain
// lines. The screen is only the sysop's view: a pipe whose reader has gone must not end the
// run by its signal before the caller's drop file is written, so its writes just fail.
std::unique_ptr<Screen> make_host_screen() {
  std::signal(SIGPIPE, SIG_IGN);
  const bool terminal = ::isatty(::fileno(stdout)) == 1;
  // The screen puts out what it holds in one piece; a terminal's stream, buffered a line at a
  // time, would write it a line at a time. Nothing has been written to it yet.
  if (terminal) std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
  // What the screen holds is put out, and the colours the programs set are given back, however
  // they end, a signal included.
  finish_screen_on_termination(::fileno(stdout));
  return std::make_unique<TerminalScreen>(stdout, terminal);
}

// A terminal echoes what is typed; other input is echoed by the keyboard.
std::unique_ptr<Keyboard> make_host_keyboard() {
  return std::make_unique<LineKeyboard>(stdin, stdout, ::isatty(STDIN_FILENO) == 0);
}

std::unique_ptr<FileOperations> make_host_file_operations(const HostMap& map) {
  return std::make_unique<PosixFileSystem>(map);
}

std::unique_ptr<FileInspector> make_host_file_inspector(const HostMap& map) {
  return std::make_unique<PosixFileInspector>(map);
}

std::unique_ptr<FileLocks> make_host_file_locks(const HostMap& map) {
  return std::make_unique<PosixFileLocks>(map);
}

std::unique_ptr<ErrorLines> make_host_error_lines() { return std::make_unique<PosixErrorLines>(); }

std::unique_ptr<Clock> make_host_clock() { return std::make_unique<PosixClock>(); }

std::unique_ptr<Timer> make_host_timer() { return std::make_unique<PosixTimer>(); }

std::unique_ptr<HostNames> make_host_names(const HostMap& map) {
  return std::make_unique<PosixHostNames>(map);
}

std::unique_ptr<SetupProbe> make_host_setup_probe(const HostMap& map) {
  return std::make_unique<PosixSetupProbe>(map);
}

std::unique_ptr<SerialPorts> make_host_serial_ports(const HostMap& map) {
  return std::make_unique<PosixSerialPorts>(map);
}

std::unique_ptr<TerminationSignals> make_host_termination_signals() {
  return std::make_unique<PosixTerminationSignals>();
}

}  // namespace hopgate
