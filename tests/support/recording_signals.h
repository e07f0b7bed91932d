#pragma once

#include <string>
#include <vector>

#include "host/termination_signals.h"

namespace hopgate::testing {

// Termination signals that only record: "hold signals" and "release signals" go into the
// log given, so that they can be seen in order with the file operations logged there too.
class RecordingSignals : public TerminationSignals {
 public:
  explicit RecordingSignals(std::vector<std::string>& log) : log_(log) {}
  void hold() override { log_.emplace_back("hold signals"); }
  void release() override { log_.emplace_back("release signals"); }

 private:
  std::vector<std::string>& log_;
};

}  // namespace hopgate::testing
