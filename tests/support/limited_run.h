#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hopgate::testing {

// Whether the programs under test are built with the address and undefined-behaviour
// sanitizers: their shadow memory needs far more address space than any limit set here, and
// their resident memory says nothing of the program's own.
constexpr bool kSanitizedPrograms = HOPGATE_SANITIZED_PROGRAMS != 0;

// What a program's standard input holds: `before`, then `count` bytes of `byte`, then `after`,
// written through a pipe by a process of its own as fast as the program takes them, so that
// no file of that size is ever made.
struct GeneratedInput {
  std::string before;
  std::uint64_t count = 0;
  char byte = 'x';
  std::string after;
};

// The limits a program runs under.
struct Limits {
  std::size_t address_space = 0;          // RLIMIT_AS in bytes, set before exec; 0 for none
  std::chrono::milliseconds time{20000};  // killed when it runs longer
};

// How a program run under limits ended, and what it took.
struct LimitedResult {
  int exit_status = -1;    // -1 when a signal ended it
  int signal = 0;          // the signal that ended it, 0 when it exited
  bool timed_out = false;  // it was killed at the time limit
  std::string out;         // its standard output
  std::string err;         // its standard error
  long max_rss_kib = 0;    // its largest resident set, as the kernel accounts it
  std::chrono::milliseconds elapsed{};
};

// Runs the POSIX program at `path` with `args` in `cwd` under `limits` (through
// hopgate_measure, which measures its peak memory), standard output and error to files,
// standard input from `input` (its generator ends with the program).
LimitedResult run_limited(const std::string& path, const std::string& cwd,
                          const std::vector<std::string>& args, const Limits& limits,
                          const GeneratedInput& input = {});

}  // namespace hopgate::testing
