// The bounded line reader over arbitrary text: the lines come as the bytes say, up to the end
// of the data or a 1Ah byte, each cut at a CR LF, a lone CR or a lone LF and without it, the
// last one marked when no line end closed it; a line longer than the bound fails with Bad
// record number naming that line, after every line before it came whole; no line held is
// longer than the bound; once the text has ended every further read gives nothing.
//
// Lines past the bound need more than 64 KiB of text, which is more than a fuzz input holds,
// so the input is a short form of the text: an FFh byte, a count n and a byte b stand for
// n KiB of b (n = 0: b once, so FFh 00h FFh is one FFh).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/seq_file.h"
#include "fuzz/fuzz_check.h"
#include "host/io_failure.h"
#include "tests/support/memory_file_system.h"

namespace {

// Enough for a line past the bound and lines after it; more would only slow the fuzzing.
constexpr std::size_t kMostText = std::size_t{72} << 10;

std::string text_of(std::string_view input) {
  std::string text;
  for (std::size_t i = 0; i < input.size() && text.size() < kMostText; ++i) {
    if (static_cast<unsigned char>(input[i]) != 0xFF || i + 2 >= input.size()) {
      text.push_back(input[i]);
      continue;
    }
    const std::size_t count = static_cast<unsigned char>(input[i + 1]);
    text.append(std::min(count == 0 ? 1 : count * 1024, kMostText - text.size()), input[i + 2]);
    i += 2;
  }
  return text;
}

// The lines as the reader must give them.
std::vector<hopgate::TextLine> expected_lines(std::string_view text) {
  text = text.substr(0, text.find('\x1A'));
  std::vector<hopgate::TextLine> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    hopgate::TextLine line;
    line.text = std::string(text.substr(0, end));
    line.ended = end != std::string_view::npos;
    lines.push_back(line);
    if (!line.ended) break;
    const std::size_t after = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    text.remove_prefix(after);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = text_of(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::vector<hopgate::TextLine> expected = expected_lines(text);
  hopgate::testing::MemoryFileSystem files;
  files.files["HOPGAT.DAT"] = text;
  // Small buffers as well as the default one: lines and line ends cross buffer ends (a long
  // text in the default one alone, which keeps the fuzzing quick).
  const std::size_t buffer = size % 3 == 0 || text.size() > 4096 ? 0 : size % 3 == 1 ? 1 : 7;
  hopgate::SeqFile file = hopgate::open_input(files, "HOPGAT.DAT", buffer);
  std::size_t taken = 0;
  for (;;) {
    std::optional<hopgate::TextLine> line;
    try {
      line = hopgate::read_text_line(file);
    } catch (const hopgate::LineTooLong& error) {
      FUZZ_CHECK(taken < expected.size() && expected[taken].text.size() > hopgate::kLongestLine,
                 "only a line past the bound is too long");
      FUZZ_CHECK(error.failure() == hopgate::IoFailure::BadRecordNumber,
                 "a line too long is a bad record");
      FUZZ_CHECK(error.line_number() == static_cast<long>(taken) + 1,
                 "the failure names the line that is too long");
      FUZZ_CHECK(error.subject() == "HOPGAT.DAT", "the failure names the file");
      break;
    }
    if (!line) {
      FUZZ_CHECK(taken == expected.size(), "every line is given before the text ends");
      FUZZ_CHECK(!hopgate::read_text_line(file), "an ended text stays ended");
      break;
    }
    FUZZ_CHECK(taken < expected.size(), "no line after the end of the text");
    FUZZ_CHECK(line->text.size() <= hopgate::kLongestLine, "no line held past the bound");
    FUZZ_CHECK(line->text == expected[taken].text, "a line is the bytes up to its line end");
    FUZZ_CHECK(line->ended == expected[taken].ended, "a line end closes every line but the last");
    ++taken;
  }
  hopgate::close(file);
  return 0;
}
