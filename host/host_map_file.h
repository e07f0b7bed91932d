#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_map.h"
#include "host/io_failure.h"

namespace hopgate {

// The most a map file may hold, and the longest line it may have: a map is a few lines, and
// a path is far shorter than a line.
inline constexpr std::size_t kHostMapSizeLimit = std::size_t{64} * 1024;
inline constexpr std::size_t kHostMapLineLimit = 1024;

// A map file that does not read as a map: a line that is neither form, or a name given a
// second time. Carries the line (0 for the file as a whole) and what is wrong with it.
class HostMapFault : public IoError {
 public:
  HostMapFault(std::string file, int line, std::string reason);
  int line() const noexcept { return line_; }
  // "line 3 is neither COMn: DEVICE nor X: DIRECTORY"
  const std::string& reason() const noexcept { return reason_; }
  // "Bad record number (63): /etc/hopgate/hopgate.map: line 3 is neither ..."
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int line_;
  std::string reason_;
  std::string message_;
};

// Reads the bytes of a map file, `file` naming it in failures. One entry a line, in either of
// two forms, the name and the host path separated by blanks (spaces or tabs):
//   COMn: DEVICE      a serial port designation as item 52 of PCBOARD.DAT gives it (n from 1
//                     to 999), and the device that stands for it
//   X: DIRECTORY      a drive letter and its colon, and the directory that stands for the
//                     drive's root
// Names are case-blind; COM01: is COM1:. The path is a full host path (it begins with /) of
// one word; a directory's trailing / is dropped. A # at the start of a line or after a blank
// starts a comment to the end of the line; lines of blanks are passed over; a CR before the
// line end is dropped. Raises HostMapFault (BadRecordNumber) for a map longer than
// kHostMapSizeLimit, a line longer than kHostMapLineLimit, a line with a control character,
// one of neither form or with a path that is not a full path, and for a name that an earlier
// line already gave.
HostMap parse_host_map(std::string_view bytes, std::string_view file);

// How a program's host map was read, for the step that tells of it.
struct HostMapReading {
  std::optional<std::string> named;  // --map FILE, as given
  std::string file;                  // the map file read or looked for; empty: the host takes none
  HostMap map;                       // empty unless a map was read
  std::exception_ptr failure;        // why the map could not be read
  bool found() const { return !map.file.empty(); }
};

// Reads the map as load_host_map does. A failure is kept for the program's first step to
// raise, where its own failures are told (hopgat's crash report, --check's line, hopinst's
// failure line); the platform objects are then made with the empty map.
inline HostMapReading read_host_map(const std::optional<std::string>& named) {
  HostMapReading reading;
  reading.named = named;
  reading.file = named ? *named : std::string(default_host_map_file());
  try {
    reading.map = load_host_map(named);
  } catch (...) {
    reading.failure = std::current_exception();
  }
  return reading;
}

}  // namespace hopgate
