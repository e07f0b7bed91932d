// A program for the test of Ctrl+C and Ctrl+Break on DOS, which DJGPP's run-time raises as
// SIGINT (raised here by the program itself, since no key can be typed into a DOSBox run):
//   dos_break_program held     an interrupt during a hold waits, and ends the program once
//                              the hold ends: "held" is shown, "released" never is
//   dos_break_program at-once  an interrupt outside a hold ends the program there
// Either way the program must end with errorlevel 2; it returns 0 if the interrupt did not
// end it.
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "host/termination_signals.h"

int main(int argc, char** argv) {
  auto signals = hopgate::make_host_termination_signals();
  if (argc > 1 && std::strcmp(argv[1], "held") == 0) {
    signals->hold();
    ::raise(SIGINT);
    std::puts("held");
    std::fflush(stdout);
    signals->release();
    std::puts("released");
    return 0;
  }
  ::raise(SIGINT);
  std::puts("not ended");
  return 0;
}
