#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace hopgate::testing {

// How COM1 of the machine reaches the test, which plays the caller at its far end.
enum class CallerLine {
  kNone,         // COM1 is not there
  kTransparent,  // a null modem whose line states DOS sees as up (CTS, DSR)
  kInBand,       // a null modem that sends its line states in the data as FFh escapes, and
                 // whose far end raises none: DOS sees CTS and DSR down
};

struct DosRunResult {
  // The errorlevel each command left, in order; -1 for one that recorded none (the session
  // ended before it, or the command never ran).
  std::vector<int> errorlevels;
  // The bytes the caller received on COM1, FFh escapes undone.
  std::string caller_bytes;
  bool timed_out = false;
  std::string dosbox_log;  // DOSBox's own output, for a failure's message
  double seconds = 0;      // from DOSBox's start to its end
  // For a session ended at a change (run_killed_at): the change, "" when it never came.
  std::string killed_at;
};

// A fresh DOS machine for one case: a new directory mounted as C: in a headless DOSBox.
// Names are DOS names relative to the root of C: ("DOOR\HOPGAT.DAT"), kept in upper case, 8.3, as
// the programs see them.
class DosMachine {
 public:
  DosMachine();

  // The host path of a DOS name on C:.
  std::string host_path(std::string_view dos_name) const;
  void write(std::string_view dos_name, std::string_view bytes) const;
  std::string read(std::string_view dos_name) const;
  bool exists(std::string_view dos_name) const;
  void make_dir(std::string_view dos_name) const;
  void remove(std::string_view dos_name) const;
  // Copies a host file to the DOS name.
  void copy_in(const std::string& host_file, std::string_view dos_name) const;
  // Puts CWSDPMI.EXE in a DOS directory ("" for C:\\): DOSBox has no DPMI of its own, and a
  // program's loader looks for it beside the program and on the PATH.
  void add_dpmi_host(std::string_view dos_dir) const;
  // The names in a DOS directory ("" for C:\), sorted.
  std::vector<std::string> names_in(std::string_view dos_dir) const;

  // Runs the COMMAND.COM lines in one DOSBox session, starting in the root of C:, each one's
  // errorlevel recorded, and ends the session; a session still running after `bound` is killed.
  // With a caller line, the test listens on 127.0.0.1 for DOSBox's COM1 and keeps all it receives.
  // `caller_sends` goes to the machine as soon as it is joined.
  DosRunResult run(const std::vector<std::string>& commands,
                   CallerLine line = CallerLine::kTransparent,
                   std::chrono::seconds bound = std::chrono::seconds(60),
                   std::string_view caller_sends = {});

  // The same with DOSBox killed the moment the `nth_change` change to the entries of the DOS
  // directory `watched_dir` comes (from 1: a file made, written and closed, renamed or
  // removed), as a reset or a power cut would end the program just after that step.
  DosRunResult run_killed_at(const std::vector<std::string>& commands, std::string_view watched_dir,
                             int nth_change, CallerLine line = CallerLine::kTransparent);

 private:
  DosRunResult run_session(const std::vector<std::string>& commands, CallerLine line,
                           std::chrono::seconds bound, std::string_view caller_sends,
                           std::string_view watched_dir, int nth_change);

  TempDir dir_;
};

// The command that runs `command` with its standard error in C:\TEST\`name` (COMMAND.COM
// redirects standard output only): through DJGPP's REDIR, kept in C:\BIN with its DPMI host.
std::string with_errors_to(std::string_view name, std::string_view command);
// The same with standard output in C:\TEST\`out` too.
std::string with_output_to(std::string_view out, std::string_view err, std::string_view command);
// The command that writes the screen's text to C:\TEST\SCREEN.TXT and the colour of each of
// its cells to C:\TEST\COLOURS.TXT (two hexadecimal digits a cell, a row a line).
inline constexpr const char* kDumpScreen =
    "C:\\BIN\\SCRDUMP.EXE C:\\TEST\\SCREEN.TXT C:\\TEST\\COLOURS.TXT";

// Text with each line ended by CR LF, as DOS writes it: dos_text({"a", "b"}) is "a\r\nb\r\n".
std::string dos_text(const std::vector<std::string>& lines);

// Undoes DOSBox's in-band null modem escapes: FF FF is a data byte FFh, FF and any other byte
// a change of line states (dropped).
std::string undo_line_escapes(std::string_view received);

}  // namespace hopgate::testing
