#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hopgate::testing {

// A run of a program under strace, with the calls that put files in place and flush them.
struct TracedRun {
  int exit_status = -1;
  std::string out;  // standard output and error
  // In their order: "flush PATH" for an fsync or fdatasync of the file or directory at PATH,
  // "rename PATH" for a rename whose new name is PATH, "unlock PATH" for the close of a
  // descriptor of a lock file (hoplog.lck) at PATH, "release PATH" for the close of a
  // descriptor of a file whose name PATH has gone (the last, its space is given back then).
  // In each PATH the host paths of `places` stand as their labels and a replacement's
  // temporary name as TMP.
  std::vector<std::string> calls;
};

// Runs the program at `path` in `cwd` with `input` as its standard input under strace; gives
// nullopt when there is no strace on the PATH. `places` maps host directories to labels,
// such as {"/tmp/x/logs", "LOGS"}; the longest match is put first.
std::optional<TracedRun> trace_disk_calls(const std::string& path, const std::string& cwd,
                                          std::string_view input,
                                          std::vector<std::pair<std::string, std::string>> places);

}  // namespace hopgate::testing
