#pragma once

#include "host/error_output.h"

namespace hopgate {

// Standard error (descriptor 2), unbuffered: each line goes out in one write.
class PosixErrorOutput : public ErrorOutput {
 public:
  void show_line(std::string_view text) override;
};

}  // namespace hopgate
