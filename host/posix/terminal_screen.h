#pragma once

#include <cstdio>

#include "host/console.h"

namespace hopgate {

// The local screen on standard output.
class TerminalScreen : public Screen {
 public:
  explicit TerminalScreen(std::FILE* out) : out_(out) {}
  void clear_screen() override;
  void set_color(int color) override;
  void show(std::string_view text) override;
  void end_line() override;

 private:
  std::FILE* out_;
};

}  // namespace hopgate
