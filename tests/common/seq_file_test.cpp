#include "common/seq_file.h"

#include <gtest/gtest.h>

#include "common/io_failure.h"
#include "tests/support/memory_file_system.h"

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
    read_bytes(file, 2);
    FAIL() << "read past the end";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::InputPastEnd);
  }
  close(file);
}

TEST_F(SeqFileTest, InputWithTheDefaultBufferReadsInBlocksOf4096Bytes) {
  std::string content;
  for (int line = 0; content.size() < 10000; ++line) content += std::to_string(line) + "\r\n";
  files.files["LOG"] = content;
  SeqFile file = open_input(files, "LOG", 0);
  std::string got;
  for (int c; (c = file.get()) >= 0;) got += static_cast<char>(c);
  close(file);
  EXPECT_EQ(got, content);
  // Three blocks hold it, and the read that finds the end.
  EXPECT_EQ(files.read_sizes, std::vector<std::size_t>(4, 4096));
}

TEST_F(SeqFileTest, WriteLineEndsEachLineWithCrLf) {
  SeqFile file = open_output(files, "OUT");
  write_line(file, "");
  write_line(file, "a, b");
  close(file);
  EXPECT_EQ(files.files["OUT"], "\r\na, b\r\n");
}

TEST_F(SeqFileTest, OutputStartsEmpty) {
  files.files["OUT"] = "old content";
  SeqFile file = open_output(files, "OUT");
  close(file);
  EXPECT_EQ(files.files["OUT"], "");
}

}  // namespace
}  // namespace hopgate
