// The programs' own steps observer: it does nothing. Kept alone in this file, so that a test
// build can link its own make_replacement_steps in place of this one.
#include "host/dos/replacement_steps.h"

namespace hopgate {
namespace {

class QuietSteps : public ReplacementSteps {
 public:
  void reached(ReplacementStep, const std::string&) override {}
};

}  // namespace

std::unique_ptr<ReplacementSteps> make_replacement_steps() {
  return std::make_unique<QuietSteps>();
}

}  // namespace hopgate
