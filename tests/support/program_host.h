#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hopgate::testing {

// The host whose programs the end-to-end tests run: this build's POSIX programs, or the
// Windows programs of a Windows build, under Wine. Where the hosts differ in a detail (a
// device name, a line end), the tests ask here.
constexpr bool kWindowsPrograms = HOPGATE_TARGET_WINDOWS != 0;

// Skips the test for the Windows programs, saying why: for what only a POSIX host has.
#define HOPGATE_POSIX_PROGRAMS_ONLY(why) \
  if (::hopgate::testing::kWindowsPrograms) GTEST_SKIP() << "POSIX only: " << (why)

// The drive and root of the host path `path` in a DOS name: C: on POSIX (the root of the
// host file system), Z: for Wine (the drive Wine gives the host's root).
std::string dos_root();

// How the programs name the host file at `path` (in an existing directory) to the sysop: its
// canonical path on POSIX; for Wine, the same on drive Z: with backslashes.
std::string host_name_of(const std::string& path);

// The lines hopgat --check begins with about the host map when none is named: that this
// machine has none at the default place, or that the one there was read; none for the
// Windows programs, which take no map. So that no test depends on what this machine has
// under /etc.
std::vector<std::string> default_map_check_lines();

// The command line that runs the program at `path` with `args`: through Wine for a
// Windows program.
std::vector<std::string> program_command(const std::string& path,
                                         const std::vector<std::string>& args = {});

// What a screen that is no terminal or console holds for `text`, whose lines end in LF:
// Windows programs end them in CR LF, as Windows text files do.
std::string plain_screen(std::string_view text);

// What a program's console output on a pseudo-terminal shows, for comparing byte for byte:
// the output as it is for a POSIX program. Wine's console draws a Windows program's screen
// with sequences of its own: its repaint of a cleared screen is given as ESC[H alone, the
// cursor's hiding and showing around each write and the reset at the end are left out, and
// its CR CR LF line ends are CR LF. Colours stay as Wine shows them (ESC[92m for light green).
std::string console_screen(const std::string& raw);

// A serial port designation, without its colon, that leads the programs to the device or
// file at the host path `target`: the path itself on POSIX; on Windows one of Wine's ports
// COM1 to COM32, whose link is pointed at `target` for as long as this object lives. A port
// is held by one test process at a time (a lock on its link), so tests run in parallel each
// have their own.
class PortLink {
 public:
  explicit PortLink(const std::string& target);
  ~PortLink();
  PortLink(const PortLink&) = delete;
  PortLink& operator=(const PortLink&) = delete;

  const std::string& designation() const { return designation_; }

 private:
  std::string designation_;
  int lock_fd_ = -1;
  int port_ = 0;
};

// A designation of the host's own form that names no port at all.
std::string absent_port();

}  // namespace hopgate::testing
