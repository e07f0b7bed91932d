#pragma once

#include <memory>

namespace hopgate {

// The signals by which a program is ended or stopped from outside and that a program can hold
// off: the sysop's terminal closing, an interrupt, a quit or a stop typed at it (Ctrl+C,
// Ctrl+\, Ctrl+Z), a request to terminate. An outright kill or a power cut is none of them.
class TerminationSignals {
 public:
  virtual ~TerminationSignals() = default;
  // Holds them off: one that comes now waits, and the program goes on. Holds do not nest.
  virtual void hold() = 0;
  // Lets them through again; one that came during the hold takes effect at once.
  virtual void release() = 0;
};

// Holds the signals off for the life of the object: across a step that must be finished once
// begun.
class TerminationHold {
 public:
  explicit TerminationHold(TerminationSignals& signals) : signals_(signals) { signals_.hold(); }
  ~TerminationHold() { signals_.release(); }
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;

 private:
  TerminationSignals& signals_;
};

}  // namespace hopgate

namespace hopgate {

// The termination signals of this host.
std::unique_ptr<TerminationSignals> make_host_termination_signals();

}  // namespace hopgate
