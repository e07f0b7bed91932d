// The POSIX keyboard on standard input: lines of a file or a pipe as the installer reads them,
// and lines longer than the bound passed over without being kept.
#include "host/posix/line_keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace hopgate {
namespace {

constexpr std::size_t kBound = 65536;

// The lines a keyboard on `input` gives with the bound, until the input ends, and what it
// echoed.
struct Read {
  std::vector<std::string> lines;
  std::string echo;
};

Read read_all(const std::string& input) {
  std::FILE* in = std::tmpfile();
  std::FILE* screen = std::tmpfile();
  EXPECT_TRUE(in != nullptr && screen != nullptr);
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  Read read;
  LineKeyboard keyboard(in, screen, true);
  for (std::optional<std::string> line; (line = keyboard.read_line(kBound));) {
    read.lines.push_back(*line);
  }
  EXPECT_EQ(keyboard.read_line(kBound), std::nullopt) << "the input stays ended";
  std::rewind(screen);
  for (int c; (c = std::fgetc(screen)) != EOF;) read.echo.push_back(static_cast<char>(c));
  std::fclose(in);
  std::fclose(screen);
  return read;
}

TEST(LineKeyboardTest, GivesLinesWithoutTheirLineEndsAndEchoesThem) {
  const Read read = read_all("  first\r\nsecond\n\nwith\rcr\nlast without end");
  EXPECT_EQ(read.lines,
            (std::vector<std::string>{"  first", "second", "", "with\rcr", "last without end"}));
  EXPECT_EQ(read.echo, "  first\nsecond\n\nwith\rcr\nlast without end\n");
}

TEST(LineKeyboardTest, LineLongerThanTheBoundGivesOneByteMoreAndTheNextLineIsWhole) {
  const std::string at_bound(kBound, 'x');
  const std::string over = at_bound + "y";
  struct Case {
    const char* what;
    std::string line;  // with its line end
    std::string given;
  };
  const Case cases[] = {
      {"at the bound, LF", at_bound + "\n", at_bound},
      {"at the bound, CR LF", at_bound + "\r\n", at_bound},
      {"one over, LF", over + "\n", over},
      {"one over by its CR", at_bound + "\r\r\n", at_bound + "\r"},
      {"at the bound and a CR, no LF", at_bound + "\rz\n", at_bound + "\r"},
      {"ten megabytes", std::string(10 << 20, 'z') + "\n", std::string(kBound + 1, 'z')},
      {"ten megabytes of NUL bytes", std::string(10 << 20, '\0') + "\r\n",
       std::string(kBound + 1, '\0')},
      // The rest is passed over a block of 4095 bytes at a time: its LF as the last byte of a
      // block ends the line, and the next line is not passed over with it.
      {"rest ends a block", std::string(kBound + 2 + 4094, 'z') + "\n",
       std::string(kBound + 1, 'z')},
      {"rest ends a second block", std::string(kBound + 2 + 4095 + 4094, 'z') + "\n",
       std::string(kBound + 1, 'z')},
  };
  for (const Case& c : cases) {
    const Read read = read_all(c.line + "next\n");
    EXPECT_EQ(read.lines, (std::vector<std::string>{c.given, "next"})) << c.what;
    EXPECT_EQ(read.echo, c.given + "\nnext\n") << c.what;
  }
  // The last line, without its line end.
  EXPECT_EQ(read_all(std::string(3 * kBound, 'z')).lines,
            std::vector<std::string>{std::string(kBound + 1, 'z')});
}

}  // namespace
}  // namespace hopgate
