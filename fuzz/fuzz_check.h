#pragma once

#include <cstdio>
#include <cstdlib>

// What must always hold in a fuzz target: when it does not, the input is a finding.
#define FUZZ_CHECK(condition, what)                                           \
  do {                                                                        \
    if (!(condition)) {                                                       \
      std::fprintf(stderr, "fuzz check failed: %s (%s)\n", what, #condition); \
      std::abort();                                                           \
    }                                                                         \
  } while (false)
