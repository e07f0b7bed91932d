// The host map's reader over arbitrary bytes: a map either reads or fails with
// HostMapFault (Bad record number) naming the map file and a line that is
// there; a map that reads has one entry for every line that is neither blank
// nor a comment, each a COM port from 1 to 999 or a drive letter in capitals,
// each path a full host path of one word with no control character, a
// directory's without its trailing /; and the map written out again, one entry
// a line, reads back to the same map.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "host/host_map.h"
#include "host/host_map_file.h"
#include "host/io_failure.h"

namespace {

constexpr std::string_view kFile = "/etc/hopgate/hopgate.map";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The lines of the map as the sysop sees them: cut at LF, a CR before it
// dropped.
template <class Visit>
void for_each_line(std::string_view bytes, Visit visit) {
  while (!bytes.empty()) {
    const std::size_t end = std::min(bytes.find('\n'), bytes.size());
    std::string_view line = bytes.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    visit(line);
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
  }
}

// Whether a line says anything once its comment (from a # at its start or after
// a blank) and its blanks are left out.
bool says_something(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || is_blank(line[i - 1]))) return false;
    if (!is_blank(line[i])) return true;
  }
  return false;
}

void check_path(const std::string& path) {
  FUZZ_CHECK(path.starts_with('/'), "every path is a full host path");
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(!is_blank(c) && byte >= 0x20 && byte != 0x7F,
               "a path is one word without control characters");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 0;
  std::size_t entries = 0;
  for_each_line(bytes, [&](std::string_view line) {
    ++lines;
    if (says_something(line)) ++entries;
  });

  hopgate::HostMap map;
  try {
    map = hopgate::parse_host_map(bytes, kFile);
  } catch (const hopgate::HostMapFault& fault) {
    FUZZ_CHECK(fault.failure() == hopgate::IoFailure::BadRecordNumber,
               "a map that does not read is a bad record");
    FUZZ_CHECK(fault.subject() == kFile, "the failure names the map file");
    FUZZ_CHECK(fault.line() >= 0 && static_cast<std::size_t>(fault.line()) <= lines,
               "the failure names a line that is there, or the file as a whole");
    FUZZ_CHECK(fault.line() != 0 || size > hopgate::kHostMapSizeLimit,
               "only a map past its bound fails as a whole");
    FUZZ_CHECK(!fault.reason().empty() && std::string_view(fault.what()).ends_with(fault.reason()),
               "the failure says what is wrong");
    return 0;
  }

  FUZZ_CHECK(size <= hopgate::kHostMapSizeLimit, "a map past its bound does not read");
  FUZZ_CHECK(map.file == kFile, "the map knows its file");
  FUZZ_CHECK(map.ports.size() + map.drives.size() == entries,
             "one entry for every line that is neither blank nor a comment");
  std::string written;
  for (const auto& [number, device] : map.ports) {
    FUZZ_CHECK(number >= 1 && number <= 999, "COM ports from 1 to 999");
    FUZZ_CHECK(map.port(number) == device, "a port is found by its number");
    check_path(device);
    written += "COM" + std::to_string(number) + ": " + device + "\n";
  }
  for (const auto& [letter, directory] : map.drives) {
    FUZZ_CHECK(letter >= 'A' && letter <= 'Z', "drives by their capital letter");
    FUZZ_CHECK(map.drive(static_cast<char>(letter - 'A' + 'a')) == directory,
               "a drive is found by its letter in either case");
    check_path(directory);
    FUZZ_CHECK(directory == "/" || !directory.ends_with('/'), "no trailing / on a directory");
    written += std::string(1, letter) + ":\t" + directory + "\r\n";
  }
  const hopgate::HostMap again = hopgate::parse_host_map(written, kFile);
  FUZZ_CHECK(again.ports == map.ports && again.drives == map.drives,
             "the map written out reads back the same");
  return 0;
}
