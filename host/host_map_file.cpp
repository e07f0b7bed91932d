#include "host/host_map_file.h"

#include <optional>
#include <utility>
#include <vector>

namespace hopgate {
namespace {

constexpr std::size_t kMaxPortDigits = 3;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The line without its comment: from a # that starts the line or follows a blank.
std::string_view without_comment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || is_blank(line[i - 1]))) return line.substr(0, i);
  }
  return line;
}

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_blank(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_blank(line[at])) ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// What a name stands for: a drive letter, or the number of a COM port.
struct MapName {
  char drive = 0;
  int port = 0;
};

std::optional<MapName> read_name(std::string_view word) {
  if (word.size() < 2 || word.back() != ':') return std::nullopt;
  const std::string_view name = word.substr(0, word.size() - 1);
  if (name.size() == 1) {
    const char letter = upper(name[0]);
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    return MapName{letter, 0};
  }
  if (name.size() < 4 || name.size() > 3 + kMaxPortDigits || upper(name[0]) != 'C' ||
      upper(name[1]) != 'O' || upper(name[2]) != 'M') {
    return std::nullopt;
  }
  int number = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number == 0) return std::nullopt;
  return MapName{0, number};
}

std::string name_text(const MapName& name) {
  return name.drive != 0 ? std::string(1, name.drive) + ":"
                         : "COM" + std::to_string(name.port) + ":";
}

std::string line_text(int line) { return "line " + std::to_string(line); }

}  // namespace

HostMapFault::HostMapFault(std::string file, int line, std::string reason)
    : IoError(IoFailure::BadRecordNumber, std::move(file)),
      line_(line),
      reason_(std::move(reason)),
      message_(std::string(IoError::what()) + ": " + reason_) {}

HostMap parse_host_map(std::string_view bytes, std::string_view file) {
  const std::string name_of_file(file);
  if (bytes.size() > kHostMapSizeLimit) {
    throw HostMapFault(
        name_of_file, 0,
        "it is longer than the " + std::to_string(kHostMapSizeLimit) + " bytes a map may hold");
  }
  HostMap map;
  map.file = name_of_file;
  std::map<char, int> drive_lines;  // where each name was given first
  std::map<int, int> port_lines;
  int number = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    ++number;
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto fault = [&](const std::string& what) {
      return HostMapFault(name_of_file, number, line_text(number) + " " + what);
    };
    if (line.size() > kHostMapLineLimit) {
      throw fault("is longer than " + std::to_string(kHostMapLineLimit) + " bytes");
    }
    for (char c : line) {
      if (is_control(c)) throw fault("holds a control character");
    }
    const std::vector<std::string_view> words = words_of(without_comment(line));
    if (words.empty()) continue;
    const std::optional<MapName> name = words.size() == 2 ? read_name(words[0]) : std::nullopt;
    if (!name) throw fault("is neither COMn: DEVICE nor X: DIRECTORY");
    std::string path(words[1]);
    if (!path.starts_with('/')) {
      throw fault("gives " + name_text(*name) + " a path that does not begin with /");
    }
    const int earlier = name->drive != 0 ? drive_lines[name->drive] : port_lines[name->port];
    if (earlier != 0) {
      throw fault("gives " + name_text(*name) + " again, first given on " + line_text(earlier));
    }
    if (name->drive != 0) {
      while (path.size() > 1 && path.ends_with('/')) path.pop_back();
      drive_lines[name->drive] = number;
      map.drives[name->drive] = path;
    } else {
      port_lines[name->port] = number;
      map.ports[name->port] = path;
    }
  }
  return map;
}

}  // namespace hopgate
