#pragma once

#include <string>
#include <vector>

#include "host/error_lines.h"

namespace hopgate::testing {

// Standard error kept as its lines.
class RecordingErrorLines : public ErrorLines {
 public:
  std::vector<std::string> lines;
  void write_line(std::string_view line) override { lines.emplace_back(line); }
};

}  // namespace hopgate::testing
