#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/console.h"

namespace hopgate::testing {

// A screen that records what is done to it, one entry each: "clear", "color N", and
// "line TEXT" for every finished line.
class RecordingScreen : public Screen {
 public:
  std::vector<std::string> events;

  void clear_screen() override { events.push_back("clear"); }
  void set_color(int color) override { events.push_back("color " + std::to_string(color)); }
  void show(std::string_view text) override { line_ += text; }
  void end_line() override {
    events.push_back("line " + line_);
    line_.clear();
  }

 private:
  std::string line_;
};

}  // namespace hopgate::testing
