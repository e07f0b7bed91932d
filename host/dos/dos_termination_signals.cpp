// DOS's termination signals are Ctrl+C and Ctrl+Break, which DJGPP's run-time turns into
// SIGINT (and Ctrl+\ into SIGQUIT, where that key is turned on). While held they wait
// (DJGPP's sigprocmask keeps them pending) and take effect once let through. Taking effect,
// the program ends as an aborted one does, with errorlevel 2, so that a door batch file
// does not start its door; the console's colours come back on the way out by the screen's
// exit handler, as at every end.
#include <signal.h>

#include <cstdlib>

#include "host/termination_signals.h"

namespace hopgate {
namespace {

// The errorlevel of a program ended by Ctrl+C or Ctrl+Break.
constexpr int kAbortedStatus = 2;

void on_break(int) { std::exit(kAbortedStatus); }

class DosTerminationSignals : public TerminationSignals {
 public:
  DosTerminationSignals() {
    ::signal(SIGINT, on_break);
    ::signal(SIGQUIT, on_break);
  }
  ~DosTerminationSignals() override {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
  }
  DosTerminationSignals(const DosTerminationSignals&) = delete;
  DosTerminationSignals& operator=(const DosTerminationSignals&) = delete;

  void hold() override {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGQUIT);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  void release() override { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_{};
};

}  // namespace

std::unique_ptr<TerminationSignals> make_host_termination_signals() {
  return std::make_unique<DosTerminationSignals>();
}

}  // namespace hopgate
