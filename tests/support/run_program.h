#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hopgate::testing {

struct ProgramResult {
  int exit_status = -1;  // the status the program exited with; -1 when killed by a signal
  std::string out;       // everything it wrote to standard output
  std::string err;       // everything it wrote to standard error
};

// Runs the program at `path` in the directory `cwd` with `input` as its standard input
// (standard input ends after it) and waits for it to end.
ProgramResult run_program(const std::string& path, const std::string& cwd,
                          std::string_view input = {}, const std::vector<std::string>& args = {});

}  // namespace hopgate::testing
