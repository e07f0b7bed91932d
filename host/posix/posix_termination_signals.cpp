#include "host/posix/posix_termination_signals.h"

namespace hopgate {

void PosixTerminationSignals::hold() {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGHUP);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGQUIT);
  sigaddset(&held, SIGTSTP);
  // Fails only for an invalid first argument.
  sigprocmask(SIG_BLOCK, &held, &before_);
}

void PosixTerminationSignals::release() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace hopgate
