/*
 * Shown text gathers in a pending line until the line ends or a screen operation cuts it off; only
 * then does it become an event. The keyboard echoes into the same screen, so an answer joins the
 * prompt still pending there.
 */
#include "tests/support/fake_console.h"

namespace hopgate::testing {

void RecordingScreen::flush_pending() {
  // A text left on an unfinished line (a prompt before the input ended) is kept as a line.
  if (!pending_.empty()) events.push_back(std::move(pending_));
  pending_.clear();
}

void RecordingScreen::clear_screen() {
  flush_pending();
  events.push_back("<clear>");
}

void RecordingScreen::set_color(int color) {
  flush_pending();
  events.push_back("<color " + std::to_string(color) + ">");
}

void RecordingScreen::end_line() {
  // Pushed even when empty, so a blank line is recorded too, unlike in flush_pending().
  events.push_back(std::move(pending_));
  pending_.clear();
}

std::vector<std::string> RecordingScreen::operations() const {
  std::vector<std::string> out;
  for (const std::string& e : events) {
    if (e.starts_with("<clear>") || e.starts_with("<color ")) out.push_back(e);
  }
  return out;
}

std::vector<std::string> RecordingScreen::lines() const {
  std::vector<std::string> out;
  for (const std::string& e : events) {
    if (!e.starts_with("<clear>") && !e.starts_with("<color ")) out.push_back(e);
  }
  if (!pending_.empty()) out.push_back(pending_);
  return out;
}

std::optional<std::string> ScriptedKeyboard::read_line(std::size_t longest) {
  if (typed_.empty()) return std::nullopt;
  std::string line = std::move(typed_.front());
  typed_.pop_front();
  // The extra byte lets the caller see that the line was too long: with longest 3, "abcdef" comes
  // back as "abcd".
  if (line.size() > longest) line.resize(longest + 1);
  echo_.show(line);
  echo_.end_line();
  return line;
}

}  // namespace hopgate::testing
