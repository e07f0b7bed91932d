#include "door/command_interpreter.h"

#include <gtest/gtest.h>

#include "tests/support/fake_reporting.h"
#include "tests/support/memory_file_operations.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/recording_error_lines.h"

namespace hopgate {
namespace {

class ScreenText : public Screen {
 public:
  std::string text;
  void clear_screen() override {}
  void set_color(int) override {}
  void show(std::string_view shown) override { text.append(shown); }
  void end_line() override { text.append("\n"); }
  bool is_terminal() const override { return false; }
};

class CommandInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files.files["a"] = std::string("A\x1A\r\n\0", 5);
    files.files["b"] = "B without line end";
    files.files["c"] = "old c\r\n";
  }

  testing::MemoryFileSystem files;
  testing::MemoryFileOperations operations{files};
  ScreenText screen;
  testing::RecordingErrorLines errors;
  LogMessages messages{screen, errors};
  testing::TableHostNames names;
  BuiltinCommands commands{operations, messages, names};
};

struct CopyCase {
  const char* line;
  const char* parts;  // the files whose content c then holds, in order; "" for c unchanged
};

TEST_F(CommandInterpreterTest, CopyAndJoinGiveTheSourcesInOrderByteForByte) {
  for (CopyCase c : {CopyCase{"copy a c", "a"}, CopyCase{"copy a+b c", "ab"},
                     CopyCase{"copy b+a c", "ba"}, CopyCase{"COPY  b+a+b   c", "bab"},
                     CopyCase{"copy missing+b c", "b"}, CopyCase{"copy a+missing c", "a"},
                     CopyCase{"copy missing c", ""}, CopyCase{"copy x+y c", ""}}) {
    SetUp();
    EXPECT_TRUE(commands.run_command(c.line)) << c.line;
    std::string expected;
    for (const char* p = c.parts; *p != '\0'; ++p) expected += files.files[std::string(1, *p)];
    EXPECT_EQ(files.files["c"], *c.parts == '\0' ? "old c\r\n" : expected) << c.line;
    EXPECT_EQ(screen.text, "") << c.line;
  }
}

TEST_F(CommandInterpreterTest, DelRemovesAndAMissingFileIsQuiet) {
  EXPECT_TRUE(commands.run_command("del a"));
  EXPECT_TRUE(commands.run_command("DEL missing"));
  EXPECT_EQ(files.files.count("a"), 0U);
  EXPECT_EQ(files.files.size(), 2U);
  EXPECT_EQ(screen.text, "");
}

TEST_F(CommandInterpreterTest, ExtensionsAreCutToThreeCharacters) {
  EXPECT_EQ(command_file_name("hoplog.wait"), "hoplog.wai");
  EXPECT_EQ(command_file_name("hoplog.WAI"), "hoplog.WAI");
  EXPECT_EQ(command_file_name("C:\\LOGS.OLD\\HOPGAT"), "C:\\LOGS.OLD\\HOPGAT");
  EXPECT_EQ(command_file_name("logs.old/usage.text"), "logs.old/usage.tex");
  EXPECT_EQ(command_file_name("logs.d/usagelog"), "logs.d/usagelog");  // the point is not its own
  EXPECT_EQ(command_file_name("a.b.cdef"), "a.b.cde");
  EXPECT_EQ(command_file_name(".profile"), ".profile");
  EXPECT_EQ(command_file_name("x.log;touch"), "x.log");

  files.files["hoplog.wai"] = "entry";
  commands.run_command("copy hoplog.wait+b usage.text");
  EXPECT_EQ(files.files["usage.tex"], "entryB without line end");
  commands.run_command("del hoplog.wait");
  EXPECT_EQ(files.files.count("hoplog.wai"), 0U);
}

TEST_F(CommandInterpreterTest, AnyOtherLineChangesNothingAndIsShown) {
  const auto before = files.files;
  for (const char* line : {"copy a", "copy a b c", "del", "del a b", "format c:", "", "copy + c",
                           "touch PWNED", "copy a;touch PWNED c"}) {
    screen.text.clear();
    EXPECT_FALSE(commands.run_command(line)) << line;
    EXPECT_NE(screen.text.find("Command not understood"), std::string::npos) << line;
  }
  EXPECT_EQ(files.files, before);
  EXPECT_TRUE(operations.log.empty());
}

TEST_F(CommandInterpreterTest, FailureInTheJoinLeavesTheDestinationWholeAndIsShown) {
  names.files["c"] = "/door/c";
  operations.fail_writing_after(7, IoFailure::DiskFull);
  EXPECT_FALSE(commands.run_command("copy a+b c"));
  EXPECT_EQ(files.files["c"], "old c\r\n");
  EXPECT_EQ(operations.log, (std::vector<std::string>{"replace c", "append a", "append b"}));
  // The file that failed is named with its host path, as every failure line of the run names it.
  const std::string told =
      "Command failed: Disk full (61): c (/door/c), running the usage log's command copy a+b c";
  EXPECT_EQ(screen.text, told + "\n");
  EXPECT_EQ(errors.lines, (std::vector<std::string>{"hopgat: " + told}));
}

// With the log pinned, the commands read and replace the pinned file wherever they name it,
// the copy to it made durable; the working files are copied by their names and not made so.
TEST_F(CommandInterpreterTest, PinnedNameIsReadAndReplacedThroughItsPinAndMadeDurable) {
  std::unique_ptr<PinnedFile> pinned = operations.pin("c");
  commands.use_pinned("c", pinned.get());
  operations.log.clear();
  EXPECT_TRUE(commands.run_command("copy c a"));
  EXPECT_TRUE(commands.run_command("copy b+c c"));
  EXPECT_EQ(files.files["a"], "old c\r\n");
  EXPECT_EQ(files.files["c"], "B without line endold c\r\n");
  EXPECT_EQ(operations.log, (std::vector<std::string>{"replace a", "append pinned c", "commit a",
                                                      "replace pinned c", "durable c", "append b",
                                                      "append pinned c", "commit c"}));
  // A pinned entry that holds another file by then ends the command, with nothing changed.
  operations.change_pinned("c");
  for (const char* line : {"copy c a", "copy b+a c"}) {
    const auto before = files.files;
    EXPECT_THROW(commands.run_command(line), PinnedFileChanged) << line;
    EXPECT_EQ(files.files, before) << line;
  }
  EXPECT_EQ(screen.text, "");
  commands.use_pinned({}, nullptr);
  operations.log.clear();
  EXPECT_TRUE(commands.run_command("copy c a"));
  EXPECT_EQ(operations.log, (std::vector<std::string>{"replace a", "append c", "commit a"}));
}

}  // namespace
}  // namespace hopgate
