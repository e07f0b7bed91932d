#pragma once

#include <cstdio>
#include <initializer_list>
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
};

// Reads the arguments. Every argument that begins with '-' must be --help, --version or one
// of `options`; when one is not, the first such is told on `err` with the synopsis, and
// nothing else is done. Otherwise --help or /? (the usage text and the version) or --version
// is answered on `out`, whichever comes first; otherwise the first of `options` given is the
// request. Arguments that do not begin with '-' are ignored: a batch file may pass its own.
CommandLine read_command_line(int argc, const char* const* argv, const ProgramInfo& info,
                              std::initializer_list<std::string_view> options, std::FILE* out,
                              std::FILE* err);

}  // namespace hopgate
