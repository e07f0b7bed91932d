#pragma once

#include <signal.h>

#include "host/termination_signals.h"

namespace hopgate {

// SIGHUP, SIGINT, SIGTERM, SIGQUIT and SIGTSTP, held off by blocking them in the signal mask
// of this single-threaded process; the kernel keeps one that comes pending until release.
// SIGKILL and SIGSTOP cannot be held.
class PosixTerminationSignals : public TerminationSignals {
 public:
  void hold() override;
  void release() override;

 private:
  sigset_t before_{};  // the mask as it was before the hold
};

}  // namespace hopgate
