#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/console.h"

namespace hopgate::testing {

// A screen that records what is shown: each finished line as its text, and "<clear>" and
// "<color N>" for the screen operations, in the order they happened.
class RecordingScreen : public Screen {
 public:
  std::vector<std::string> events;
  bool terminal = false;  // what is_terminal answers

  void clear_screen() override;
  void set_color(int color) override;
  void show(std::string_view text) override { pending_ += text; }
  void end_line() override;
  bool is_terminal() const override { return terminal; }

  // The "<clear>" and "<color N>" events alone.
  std::vector<std::string> operations() const;
  // The shown lines alone.
  std::vector<std::string> lines() const;

 private:
  void flush_pending();
  std::string pending_;
};

// Typed lines given one by one, then nothing (the input has ended), each cut to the bound
// that read_line is given plus one byte, as a host keyboard gives a line too long. Each line
// given is echoed on `echo`, as a terminal echoes it, so the screen holds "prompt answer".
class ScriptedKeyboard : public Keyboard {
 public:
  // Without `terminal`, the lines come as from a file or a pipe.
  ScriptedKeyboard(RecordingScreen& echo, std::vector<std::string> typed, bool terminal = true)
      : echo_(echo), typed_(typed.begin(), typed.end()), terminal_(terminal) {}
  std::optional<std::string> read_line(std::size_t longest) override;
  bool is_terminal() const override { return terminal_; }
  std::size_t left() const { return typed_.size(); }

 private:
  RecordingScreen& echo_;
  std::deque<std::string> typed_;
  bool terminal_;
};

}  // namespace hopgate::testing
