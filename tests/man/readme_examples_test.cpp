// The README's recipe for a PCBOARD.SYS of one's own, run as written there with /bin/sh: the
// record it makes is read by the door as the caller the README says it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "door/caller_record.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

// The shell block of the README's section `heading` that ends in `last_line`, as a shell reads
// it: the README indents it by four blanks.
std::string readme_block(const std::string& heading, const std::string& last_line) {
  const std::string readme = testing::read_host_file(std::string(SOURCE_DIR) + "/README.md");
  const std::size_t section = readme.find("\n## " + heading + "\n");
  if (section == std::string::npos) return {};
  const std::size_t end = readme.find("\n    " + last_line + "\n", section);
  const std::size_t start = readme.rfind("\n\n    ", end);
  if (end == std::string::npos || start == std::string::npos || start < section) return {};
  std::string block;
  for (std::size_t at = start + 2; at <= end + 1;) {
    const std::size_t line_end = readme.find('\n', at);
    const std::string line = readme.substr(at, line_end - at);
    block += (line.starts_with("    ") ? line.substr(4) : line) + "\n";
    at = line_end + 1;
  }
  return block;
}

TEST(ReadmeExamplesTest, PcboardSysRecipeMakesTheCallerItNames) {
  const std::string recipe = readme_block("A test board", "} > PCBOARD.SYS");
  ASSERT_NE(recipe.find("printf"), std::string::npos) << "no PCBOARD.SYS recipe in the README";
  testing::TempDir dir;
  dir.write("recipe.sh", recipe);
  const std::string command = "cd '" + dir.path() + "' && /bin/sh recipe.sh";
  ASSERT_EQ(std::system(command.c_str()), 0) << recipe;

  const std::string bytes = dir.read("PCBOARD.SYS");
  ASSERT_EQ(bytes.size(), kCallerRecordSize);
  testing::MemoryFileSystem files;
  files.files["PCBOARD.SYS"] = bytes;
  const CallerRecord record = read_caller_record(files, "PCBOARD.SYS");
  EXPECT_EQ(record.graphics_letter, "N");
  EXPECT_EQ(record.baud_text, "9600 ");
  EXPECT_EQ(record.connect_text, "9600 ");
  EXPECT_FALSE(is_local_caller(record));
  const CallerIdentity caller = derive_caller_identity(record);
  EXPECT_EQ(caller.first_name, "JANE");
  EXPECT_EQ(caller.last_name, "DOE");
  EXPECT_EQ(caller.minutes_left, 30);
}

}  // namespace
}  // namespace hopgate
