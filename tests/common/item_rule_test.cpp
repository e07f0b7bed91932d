/*
 * Pins down how items are read from a text file and how a value is turned back into a line. Each
 * content is put in a memory file, read until InputPastEnd and compared with the expected list,
 * with one set of cases for the comma-splitting read_item and another for read_line_item, which
 * takes one item a line. The line_for_item cases close the circle by reading the line they get as
 * an item. The last test sets the length bound against the line as a whole.
 */
#include "common/item_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/io_failure.h"
#include "common/seq_file.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_name.h"

namespace hopgate {
namespace {

// Reads every item of `content` until the reader runs out, which must be InputPastEnd.
std::vector<std::string> all_items(const std::string& content, std::size_t buffer_size = 0,
                                   std::string (*read)(SeqFile&) = read_item) {
  testing::MemoryFileSystem files;
  files.files["F"] = content;
  SeqFile file = open_input(files, "F", buffer_size);
  std::vector<std::string> items;
  for (;;) {
    try {
      items.push_back(read(file));
    } catch (const IoError& error) {
      // A failure of another kind is reported here, yet the loop still ends, so the items read so
      // far are compared too.
      EXPECT_EQ(error.failure(), IoFailure::InputPastEnd);
      break;
    }
  }
  close(file);
  return items;
}

struct ItemCase {
  const char* what;
  std::string content;
  std::vector<std::string> items;
};

class ItemRuleTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemRuleTest, GivesTheseItemsThenInputPastEnd) {
  const ItemCase& c = GetParam();
  EXPECT_EQ(all_items(c.content), c.items) << c.what;
  // The buffer size never changes what is read.
  EXPECT_EQ(all_items(c.content, 1), c.items) << c.what << " (1-byte buffer)";
}

using namespace std::string_literals;

// An item ends at a comma or a line end, so a,b,,c gives four items, the third empty. An empty
// file gives none, while a lone CR LF gives one empty item. Text between a closing quote and the
// next comma is dropped: "ab"cd,ef gives ab and ef.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemRuleTest,
    ::testing::Values(
        ItemCase{"comma splits, leading blank dropped", "Unused, Line\r\n", {"Unused", "Line"}},
        ItemCase{"quoted item keeps its comma", "\"Smith, John\"\r\nX\r\n", {"Smith, John", "X"}},
        ItemCase{"leading blanks skipped", "   COM1\r\n", {"COM1"}},
        ItemCase{"five lines, five items", "a\r\nb\r\nc\r\nd\r\ne\r\n", {"a", "b", "c", "d", "e"}},
        ItemCase{"last line without line end", "a\r\nb", {"a", "b"}},
        ItemCase{"empty line is the empty item", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        ItemCase{"line of blanks is the empty item", "a\r\n   \r\nb\r\n", {"a", "", "b"}},
        ItemCase{"LF line ends", "a\nb\n\nc\n", {"a", "b", "", "c"}},
        ItemCase{"lone CR line ends", "a\rb\r\rc", {"a", "b", "", "c"}},
        ItemCase{"1Ah ends the text",
                 "a\r\nb\r\n\x1A"
                 "c\r\n",
                 {"a", "b"}},
        ItemCase{"1Ah ends an item",
                 "ab\x1A"
                 "cd",
                 {"ab"}},
        ItemCase{"text after closing quote dropped", "\"ab\"cd,ef\r\ngh\r\n", {"ab", "ef", "gh"}},
        ItemCase{"text after closing quote to line end", "\"ab\" junk\r\ngh\r\n", {"ab", "gh"}},
        ItemCase{"unclosed quote ends at line end", "\"ab,cd\r\nef\r\n", {"ab,cd", "ef"}},
        ItemCase{"quote special only first", "a\"b,c\r\n", {"a\"b", "c"}},
        ItemCase{"trailing blanks kept", "COM1:  \r\n", {"COM1:  "}},
        ItemCase{"k commas, k+1 items", "a,b,,c\r\n", {"a", "b", "", "c"}},
        ItemCase{"NUL and high bytes pass", "a\0\xE9z\r\n"s, {"a\0\xE9z"s}},
        ItemCase{"empty file", "", {}}, ItemCase{"only a line end", "\r\n", {""}}),
    testing::name_by(&ItemCase::what));

class LineItemTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(LineItemTest, GivesOneItemALineThenInputPastEnd) {
  const ItemCase& c = GetParam();
  EXPECT_EQ(all_items(c.content, 0, read_line_item), c.items) << c.what;
  // A one-byte buffer forces a refill between the bytes of a pair such as CR LF, where a reader
  // could lose its place.
  EXPECT_EQ(all_items(c.content, 1, read_line_item), c.items) << c.what << " (1-byte buffer)";
}

// Here commas do not split: a,b,,c is one item. After a closing quote the rest of the line goes,
// commas included, so the line "a",b, c gives a, and the next item is z from the line after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineItemTest,
    ::testing::Values(
        ItemCase{"a comma is part of the line",
                 "The Attic, Dusty BBS\r\na,b,,c\r\n",
                 {"The Attic, Dusty BBS", "a,b,,c"}},
        ItemCase{
            "leading blanks dropped, trailing kept", "   COM1: ,  \r\nx\r\n", {"COM1: ,  ", "x"}},
        ItemCase{"quoted line gives the text between the quotes",
                 "\"Nest, The\"\r\n\"a\",b, c\r\nz\r\n",
                 {"Nest, The", "a", "z"}},
        ItemCase{"unclosed quote to the line end", "\"ab,cd\r\nef\r\n", {"ab,cd", "ef"}},
        ItemCase{"empty and blank lines are empty items", "a\r\n\r\n   \r\nb", {"a", "", "", "b"}},
        ItemCase{"LF and lone CR end lines", "a,1\nb,2\rc,3\r\n", {"a,1", "b,2", "c,3"}},
        ItemCase{"1Ah ends the file",
                 "a,b\r\n\x1A"
                 "c\r\n",
                 {"a,b"}},
        ItemCase{"empty file", "", {}}),
    testing::name_by(&ItemCase::what));

struct ValueCase {
  const char* what;
  std::string value;
  std::optional<std::string> line;  // nothing: no line reads back as the value
};

class LineForItemTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(LineForItemTest, GivesTheLineThatReadsBackAsTheValue) {
  const ValueCase& c = GetParam();
  EXPECT_EQ(line_for_item(c.value), c.line) << c.what;
  // A refused value has no line to read back, so the round trip is left out for it.
  if (c.line) {
    // Read back by the door's rule, followed by the next line of the file.
    EXPECT_EQ(all_items(*c.line + "\r\nnext\r\n"), (std::vector<std::string>{c.value, "next"}))
        << c.what;
  }
}

// Quotes are put round a value when a comma or a leading blank would otherwise change it on
// reading; a leading tab needs none. A double quote cannot stand inside quotes, so a,"b has no
// line, nor has a value that begins with a double quote or one holding CR, LF or 1Ah, which end an
// item.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineForItemTest,
    ::testing::Values(ValueCase{"plain", "COM1", "COM1"}, ValueCase{"empty", "", ""},
                      ValueCase{"inner and trailing blanks", "The Nest  ", "The Nest  "},
                      ValueCase{"double quote not first", "O\"Brien", "O\"Brien"},
                      ValueCase{"tab first", "\tx", "\tx"},
                      ValueCase{"comma", "Shoemaker, Jr", "\"Shoemaker, Jr\""},
                      ValueCase{"leading blank", " x", "\" x\""},
                      ValueCase{"blanks alone", "   ", "\"   \""},
                      ValueCase{"comma and double quote", "a,\"b", std::nullopt},
                      ValueCase{"blank first and a double quote", " \"b", std::nullopt},
                      ValueCase{"double quote first", "\"b", std::nullopt},
                      ValueCase{"CR", "a\rb", std::nullopt}, ValueCase{"LF", "a\nb", std::nullopt},
                      ValueCase{"1Ah",
                                "a\x1A"
                                "b",
                                std::nullopt}),
    testing::name_by(&ValueCase::what));

// An item is read only from a line that is within the bound as a whole: the items before a
// comma, and the blanks passed over after a closing quote, count to the line as well.
TEST(ItemRuleBoundTest, LineLongerThanTheBoundGivesNoItemOfIt) {
  // The two bytes of "a," and these make kLongestLine; the quoted a,b takes 5 bytes, so its blanks
  // are 5 fewer than the bound.
  const std::string x(kLongestLine - 2, 'x');
  const std::string blanks(kLongestLine - 5, ' ');
  struct Case {
    std::string line;  // of exactly kLongestLine bytes
    std::string (*read)(SeqFile&);
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"a," + x, read_item, {"a", x}},
      {"a," + x, read_line_item, {"a," + x}},
      {"\"a,b\"" + blanks, read_item, {"a,b"}},
      {"\"a,b\"" + blanks, read_line_item, {"a,b"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.line.size(), kLongestLine);
    std::vector<std::string> items = c.items;
    items.emplace_back("next");
    // At the bound the line is read whole, and the line after it follows with nothing left over in
    // between.
    EXPECT_EQ(all_items(c.line + "\r\nnext\r\n", 0, c.read), items);

    testing::MemoryFileSystem files;
    // One blank more makes the second line kLongestLine + 1 bytes. For read_item the first item,
    // a, is far within the bound itself, and still it must not be given.
    files.files["F"] = "short\r\n" + c.line + " \r\nnext\r\n";
    SeqFile file = open_input(files, "F", 0);
    EXPECT_EQ(c.read(file), "short");
    try {
      c.read(file);
      FAIL() << "an item of a line one byte too long";
    } catch (const LineTooLong& error) {
      // Lines count from 1, and "short" was the first.
      EXPECT_EQ(error.line_number(), 2);
    }
    close(file);
  }
}

}  // namespace
}  // namespace hopgate
