// The installer's ask over arbitrary typed lines (the input's first line is the prompt, each
// further line one typed line): the prompt is shown exactly before every line read; an
// answer never holds a line end or an end-of-text mark; a line with a comma outside double
// quotes, with more than blanks after a closing quote, or longer than an answer may be, is
// asked again after its reason;
// the answer of any other line is its first item, and a setup line reads it back whole; and
// when the lines run out, ask ends with KeyboardEnded.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/item_rule.h"
#include "common/seq_file.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/fake_console.h"
#include "tests/support/memory_file_system.h"

namespace {

struct Answer {
  std::string text;
  const char* reason = nullptr;  // the reason shown when the line is asked again
};

// The answer a typed line gives, worked out on its own terms: blanks dropped at the front;
// a double quote opens a text that ends at the next quote; any other text ends at a comma.
// A line end (CR or LF) or a 1Ah byte ends the line.
Answer expected_answer(std::string_view line) {
  if (line.size() > hopgate::kLongestLine) return {"", hopgate::kAnswerTooLong};
  const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
  line.remove_prefix(start);
  if (!line.empty() && line.front() == '"') {
    line.remove_prefix(1);
    const std::size_t close = line.find_first_of("\"\r\n\x1A");
    if (close == line.npos || line[close] != '"') return {std::string(line.substr(0, close))};
    const std::size_t after = line.find_first_of(",\r\n\x1A", close + 1);
    const std::string_view between =
        line.substr(close + 1, after == line.npos ? line.npos : after - close - 1);
    const char* reason = between.find_first_not_of(' ') != between.npos
                             ? hopgate::kQuoteInsideQuotes
                         : after != line.npos && line[after] == ',' ? hopgate::kCommaNeedsQuotes
                                                                    : nullptr;
    return {std::string(line.substr(0, close)), reason};
  }
  const std::size_t end = line.find_first_of(",\r\n\x1A");
  return {std::string(line.substr(0, end)),
          end != line.npos && line[end] == ',' ? hopgate::kCommaNeedsQuotes : nullptr};
}

// The line as the keyboard gives and echoes it: a line too long cut to one byte past the bound.
std::string echoed(const std::string& line) { return line.substr(0, hopgate::kLongestLine + 1); }

// The answer as the door reads it back from the line a setup file holds for it.
std::string read_back(const std::string& answer) {
  const std::optional<std::string> line = hopgate::line_for_item(answer);
  FUZZ_CHECK(line.has_value(), "every answer can be saved");
  hopgate::testing::MemoryFileSystem files;
  files.files["F"] = *line + "\r\n";
  hopgate::SeqFile file = hopgate::open_input(files, "F", 0);
  std::string item = hopgate::read_item(file);
  hopgate::close(file);
  return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (std::size_t end; (end = input.find('\n')) != input.npos; input.remove_prefix(end + 1)) {
    lines.emplace_back(input.substr(0, end));
  }
  lines.emplace_back(input);
  const std::string prompt = lines.front();
  const std::vector<std::string> typed(lines.begin() + 1, lines.end());

  hopgate::testing::RecordingScreen screen;
  hopgate::testing::ScriptedKeyboard keyboard(screen, typed);
  std::vector<std::string> shown;  // the screen's finished lines: prompt and echo per line
  std::size_t next = 0;
  for (;;) {
    // The answer that the next lines give: lines asked again are passed over.
    std::size_t first_answer = next;
    while (first_answer < typed.size() && expected_answer(typed[first_answer]).reason != nullptr) {
      ++first_answer;
    }
    std::string answer;
    try {
      answer = hopgate::ask(screen, keyboard, prompt);
    } catch (const hopgate::KeyboardEnded&) {
      FUZZ_CHECK(first_answer == typed.size(), "ask ends only when the lines run out");
      FUZZ_CHECK(keyboard.left() == 0, "every line was read");
      for (std::size_t i = next; i < typed.size(); ++i) {
        shown.push_back(prompt + echoed(typed[i]));
        shown.emplace_back(expected_answer(typed[i]).reason);
      }
      FUZZ_CHECK(screen.events == shown, "the prompt exactly before every line read");
      // The last prompt, left unanswered, stands on its unfinished line.
      FUZZ_CHECK(prompt.empty() || screen.lines().back() == prompt, "the prompt shown again");
      return 0;
    }
    FUZZ_CHECK(first_answer < typed.size(), "an answer comes from a typed line");
    FUZZ_CHECK(answer.find_first_of("\r\n\x1A") == std::string::npos,
               "an answer never holds a line end");
    FUZZ_CHECK(answer == expected_answer(typed[first_answer]).text,
               "the answer is the line's first item");
    FUZZ_CHECK(read_back(answer) == answer, "a setup line gives the answer back whole");
    FUZZ_CHECK(keyboard.left() == typed.size() - first_answer - 1,
               "a line that would be cut is asked again, and no line more is read");
    for (std::size_t i = next; i <= first_answer; ++i) {
      shown.push_back(prompt + echoed(typed[i]));
      if (i < first_answer) shown.emplace_back(expected_answer(typed[i]).reason);
    }
    next = first_answer + 1;
  }
}
