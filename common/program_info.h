#pragma once

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace hopgate {

// The package version, as --version shows it.
std::string_view hopgate_version();

// The exit status for a command line that the program does not take.
inline constexpr int kUsageExitStatus = 64;

// How a program describes itself on its command line.
struct ProgramInfo {
  std::string_view name;      // "hopgat"
  std::string_view synopsis;  // "Usage: hopgat [--check | --help | --version]"
  std::string_view usage;     // the whole --help text, the synopsis first
};

// What a command line asks for.
struct CommandLine {
  enum class Request {
    Run,         // no option: the program's own work
    Answered,    // --help or --version, answered: end with status 0
    Option,      // one of the program's own options, in `option`
    UsageError,  // an option the program does not take, told: end with kUsageExitStatus
  };
  Request request = Request::Run;
  std::string option;
  std::optional<std::string> map;  // --map FILE: the host map to read, as given
};

// The line of the --help text under "--map FILE" that names the default map file, which the
// build fixes: `default_map`, or none on this host when it is empty.
std::string map_default_line(std::string_view default_map);

// Reads the arguments. Every argument that begins with '-' must be --help, --version, --map
// with its file (the next argument, or --map=FILE) or one of `options`; when one is not, or
// --map has no file, the first such is told on `err` with the synopsis, and nothing else is
// done. Otherwise --help or /? (the usage text and the version) or --version is answered on
// `out`, whichever comes first; otherwise the first of `options` given is the request, and the
// first --map's file is kept. Other arguments that do not begin with '-' are ignored: a batch
// file may pass its own.
CommandLine read_command_line(int argc, const char* const* argv, const ProgramInfo& info,
                              std::initializer_list<std::string_view> options, std::FILE* out,
                              std::FILE* err);

// Where the host takes no map, a --map on the command line is refused: the reason is told on
// `err`. Gives whether it was refused; the program then ends with kUsageExitStatus.
bool map_refused(const CommandLine& line, const ProgramInfo& info, bool host_takes_map,
                 std::FILE* err);

}  // namespace hopgate
