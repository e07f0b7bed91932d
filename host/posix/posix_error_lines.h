#pragma once

#include "host/error_lines.h"

namespace hopgate {

// Lines written straight to descriptor 2, each in one write.
class PosixErrorLines : public ErrorLines {
 public:
  void write_line(std::string_view line) override;
};

}  // namespace hopgate
