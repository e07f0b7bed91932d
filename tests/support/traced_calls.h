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

// Runs the program at `path` with `args` in `cwd` under strace and gives, in their order,
// the calls that name a file or directory or read a directory's entries: "CALL PATH", CALL
// the system call's name (openat, newfstatat, renameat, ...) and PATH the name it was given,
// after the directory of the descriptor it is relative to, with the host paths of `places`
// as their labels and a replacement's temporary as TMP ("scan PATH" for a read of the
// entries of the directory at PATH, " ENOENT" and the like after a call that failed). Calls
// on a descriptor alone (fstat) are left out, and so is the C library's look at its own
// program (/proc/self/exe). Gives nullopt when there is no strace on the PATH.
std::optional<TracedRun> trace_file_calls(const std::string& path, const std::string& cwd,
                                          const std::vector<std::string>& args,
                                          std::vector<std::pair<std::string, std::string>> places);

}  // namespace hopgate::testing
