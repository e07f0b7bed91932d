// RUNPAIRS N A.EXE B.EXE [ARGUMENTS OF A]: runs A and B in turns, N times each, inside one DOS
// session (DOSBox's own start is shared by both), and prints each run's time from the PC's
// timer (uclock, about 0.84 microseconds a tick) and the pairs' ratios A/B: their minimum,
// median and maximum. Both run through the command interpreter, as a door's batch file runs
// them; their output goes to NUL. Exit status 1 when a run ended with a status other than 0.
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Milliseconds that one run of `command` took, or a negative number when it failed.
double run_once(const std::string& command) {
  const uclock_t start = uclock();
  const int status = system(command.c_str());
  const uclock_t end = uclock();
  if (status != 0) return -1;
  return static_cast<double>(end - start) * 1000.0 / UCLOCKS_PER_SEC;
}

void print_spread(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  printf("%-10s %10.3f %10.3f %10.3f\n", what, values.front(), values[values.size() / 2],
         values.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || atoi(argv[1]) < 1) {
    fputs("usage: RUNPAIRS N A.EXE B.EXE [ARGUMENTS OF A]\n", stderr);
    return 2;
  }
  const int runs = atoi(argv[1]);
  std::string a = argv[2];
  for (int i = 4; i < argc; ++i) a += std::string(" ") + argv[i];
  a += " > NUL";
  const std::string b = std::string(argv[3]) + " > NUL";
  run_once(a);  // a warm-up of each, not counted
  run_once(b);
  std::vector<double> a_ms, b_ms, ratios;
  for (int i = 0; i < runs; ++i) {
    const double ta = run_once(a);
    const double tb = run_once(b);
    if (ta < 0 || tb < 0) {
      fprintf(stderr, "RUNPAIRS: run %d failed\n", i + 1);
      return 1;
    }
    a_ms.push_back(ta);
    b_ms.push_back(tb);
    ratios.push_back(tb > 0 ? ta / tb : 0);
  }
  printf("%d pairs      min (ms)  median (ms)  max (ms)\n", runs);
  print_spread("A", a_ms);
  print_spread("B", b_ms);
  print_spread("A/B", ratios);
  return 0;
}
