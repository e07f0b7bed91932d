#include "common/seq_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/io_failure.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_name.h"

namespace hopgate {
namespace {

class SeqFileTest : public ::testing::Test {
 protected:
  testing::MemoryFileSystem files;
};

TEST_F(SeqFileTest, ReadBytesGivesEveryByteRawAndFailsPastTheEnd) {
  files.files["SYS"] = std::string("\x1A\r\n,\"\0x", 7);
  SeqFile file = open_input(files, "SYS", 128);
  EXPECT_EQ(read_bytes(file, 4), "\x1A\r\n,");
  EXPECT_EQ(read_bytes(file, 2), std::string("\"\0", 2));
  try {
    // Of the seven bytes only the x is left, so asking for two fails instead of returning a short
    // string.
    read_bytes(file, 2);
    FAIL() << "read past the end";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::InputPastEnd);
  }
  close(file);
}

TEST_F(SeqFileTest, InputWithTheDefaultBufferReadsInBlocksOf4096Bytes) {
  std::string content;
  // Stops at the first line that brings the size to 10000 or more, which is past two blocks (8192)
  // and within three (12288).
  for (int line = 0; content.size() < 10000; ++line) content += std::to_string(line) + "\r\n";
  files.files["LOG"] = content;
  SeqFile file = open_input(files, "LOG", 0);
  std::string got;
  // get signals the end by a negative value, so c is an int and is narrowed to a char only after
  // the check.
  for (int c; (c = file.get()) >= 0;) got += static_cast<char>(c);
  close(file);
  EXPECT_EQ(got, content);
  // Three blocks hold it, and the read that finds the end.
  EXPECT_EQ(files.read_sizes, std::vector<std::size_t>(4, 4096));
}

TEST_F(SeqFileTest, LinesCutTheSameWhereverTheBufferEnds) {
  // Every kind of line end, a line longer than the buffer and a CR LF that a buffer's end can
  // split, then the 1Ah that ends the text.
  files.files["DAT"] =
      "ab\r\ncdefgh\r\n\rij\nk\r\r\n\nlast\x1A"
      "after";
  const std::vector<std::pair<std::string, bool>> expected = {
      {"ab", true}, {"cdefgh", true}, {"", true}, {"ij", true},
      {"k", true},  {"", true},       {"", true}, {"last", false}};
  for (const std::size_t buffer_size : {1, 2, 3, 5, 4096}) {
    SeqFile file = open_input(files, "DAT", buffer_size);
    std::vector<std::pair<std::string, bool>> got;
    while (const std::optional<TextLine> line = read_text_line(file)) {
      got.emplace_back(line->text, line->ended);
    }
    EXPECT_EQ(got, expected) << "buffer of " << buffer_size;
    EXPECT_EQ(read_text_line(file), std::nullopt) << "the text stays ended";
    close(file);
  }
}

TEST_F(SeqFileTest, WriteLineEndsEachLineWithCrLf) {
  SeqFile file = open_output(files, "OUT");
  write_line(file, "");
  write_line(file, "a, b");
  close(file);
  // An empty line is still a bare CR LF, and the comma and blank go out as given, with no quotes
  // added.
  EXPECT_EQ(files.files["OUT"], "\r\na, b\r\n");
}

// Nothing is written between open and close, so it is the opening itself that drops the old
// content.
TEST_F(SeqFileTest, OutputStartsEmpty) {
  files.files["OUT"] = "old content";
  SeqFile file = open_output(files, "OUT");
  close(file);
  EXPECT_EQ(files.files["OUT"], "");
}

// A line at the bound, or one byte over it, ended each way a line can end.
struct LongLineCase {
  const char* what;
  std::size_t length;  // bytes before the line end
  std::string end;     // its line end; empty: the end of the data
};

class LongLineTest : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLineTest, LineUpToTheBoundIsReadAndOneByteMoreIsTheFailureOfItsLine) {
  const LongLineCase& c = GetParam();
  testing::MemoryFileSystem files;
  // After the end of the data nothing can follow; after a 1Ah the rest is never read.
  const bool text_ends = c.end.empty() || c.end == "\x1A";
  files.files["F"] =
      "first\r\n\r\n" + std::string(c.length, 'x') + c.end + (c.end.empty() ? "" : "next\r\n");
  SeqFile file = open_input(files, "F", 0);
  EXPECT_EQ(read_text_line(file)->text, "first");
  EXPECT_EQ(read_text_line(file)->text, "");
  if (c.length <= kLongestLine) {
    const std::optional<TextLine> line = read_text_line(file);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->text, std::string(c.length, 'x'));
    // A CR LF, an LF or a lone CR sets ended; a 1Ah gives the text before it but leaves ended
    // false.
    EXPECT_EQ(line->ended, !text_ends);
    if (text_ends) {
      EXPECT_EQ(read_text_line(file), std::nullopt);
      EXPECT_EQ(read_text_line(file), std::nullopt) << "the text stays ended";
    } else {
      EXPECT_EQ(read_text_line(file)->text, "next");
    }
  } else {
    try {
      read_text_line(file);
      FAIL() << "a line of " << c.length << " bytes was read";
    } catch (const LineTooLong& error) {
      EXPECT_EQ(error.failure(), IoFailure::BadRecordNumber);
      EXPECT_EQ(error.subject(), "F");
      EXPECT_EQ(error.line_number(), 3);
      EXPECT_EQ(error.reason(), "line 3 is longer than 65536 bytes");
      EXPECT_STREQ(error.what(), "Bad record number (63): F: line 3 is longer than 65536 bytes");
    }
  }
  close(file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongLineTest,
    ::testing::Values(LongLineCase{"at the bound, CR LF", kLongestLine, "\r\n"},
                      LongLineCase{"at the bound, LF", kLongestLine, "\n"},
                      LongLineCase{"at the bound, lone CR", kLongestLine, "\r"},
                      LongLineCase{"at the bound, 1Ah", kLongestLine, "\x1A"},
                      LongLineCase{"one over, CR LF", kLongestLine + 1, "\r\n"},
                      LongLineCase{"one over, LF", kLongestLine + 1, "\n"},
                      LongLineCase{"one over, no line end", kLongestLine + 1, ""},
                      LongLineCase{"a megabyte", 1 << 20, "\r\n"}),
    testing::name_by(&LongLineCase::what));

// An endless stream of one byte, as a link to /dev/zero gives, counting what is read of it.
class EndlessSource : public ByteSource {
 public:
  EndlessSource(char byte, std::size_t* bytes_read) : byte_(byte), bytes_read_(bytes_read) {}
  // Fills the whole buffer and never returns 0, so a reader that waited for a line end or the end
  // of the data would not stop.
  std::size_t read(char* buffer, std::size_t size) override {
    std::memset(buffer, byte_, size);
    *bytes_read_ += size;
    return size;
  }

 private:
  char byte_;
  // Borrowed from the test, so the counter must outlive the source that the file owns.
  std::size_t* bytes_read_;
};

TEST(EndlessInputTest, EndlessLineFailsAfterTheBoundAndABufferMore) {
  // NUL bytes (/dev/zero), and blanks, which the item rule passes over before an item begins.
  for (const char byte : {'\0', ' ', 'x'}) {
    for (std::string (*read)(SeqFile&) : {read_item, read_line_item}) {
      std::size_t bytes_read = 0;
      SeqFile file(SeqFile::Kind::Input, "HOPGAT.DAT",
                   std::make_unique<EndlessSource>(byte, &bytes_read), 0);
      try {
        read(file);
        FAIL() << "an item of an endless line";
      } catch (const LineTooLong& error) {
        EXPECT_EQ(error.line_number(), 1);
        EXPECT_EQ(error.subject(), "HOPGAT.DAT");
      }
      // The bound of 65536 bytes is 16 blocks of 4096, and the byte that breaks it lies in the
      // 17th, so up to 69632 bytes may be read.
      EXPECT_LE(bytes_read, kLongestLine + kDefaultBufferSize) << static_cast<int>(byte);
      close(file);
    }
  }
}

}  // namespace
}  // namespace hopgate
