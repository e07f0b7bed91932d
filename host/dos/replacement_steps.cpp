#include "host/dos/replacement_steps.h"

namespace hopgate {

const char* replacement_step_name(ReplacementStep step) {
  switch (step) {
    case ReplacementStep::Written:
      return "written";
    case ReplacementStep::OldAside:
      return "old-aside";
    case ReplacementStep::NewInPlace:
      return "new-in-place";
    case ReplacementStep::OldRemoved:
      return "old-removed";
  }
  return "?";
}

}  // namespace hopgate
