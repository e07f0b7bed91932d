#include "common/console.h"

#include <gtest/gtest.h>

#include "common/seq_file.h"
#include "tests/support/fake_console.h"
#include "tests/support/test_name.h"

namespace hopgate {
namespace {

using testing::RecordingScreen;
using testing::ScriptedKeyboard;

struct AskCase {
  const char* what;
  std::string typed;
  std::string answer;
};

class AskTest : public ::testing::TestWithParam<AskCase> {};

TEST_P(AskTest, ShowsThePromptAsGivenAndTakesTheAnswerByTheItemRule) {
  const AskCase& c = GetParam();
  RecordingScreen screen;
  ScriptedKeyboard keyboard(screen, {c.typed});
  EXPECT_EQ(ask(screen, keyboard, "COM Port To Use [COM1] "), c.answer) << c.what;
  // The prompt exactly, no question mark added; the echoed line ends it.
  EXPECT_EQ(screen.lines(), std::vector<std::string>{"COM Port To Use [COM1] " + c.typed})
      << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AskTest,
    ::testing::Values(AskCase{"Enter alone", "", ""}, AskCase{"blanks alone", "   ", ""},
                      AskCase{"leading blanks dropped", "   COM2", "COM2"},
                      AskCase{"nothing folded", "y", "y"},
                      AskCase{"trailing CR dropped", "COM2\r", "COM2"},
                      AskCase{"inner blanks kept", "The Nest", "The Nest"},
                      AskCase{"quoted keeps its comma", "  \"Smith, John\"", "Smith, John"},
                      AskCase{"quoted keeps its leading blank", "\" Smith\"  ", " Smith"},
                      AskCase{"double quote inside an unquoted answer", "O\"Brien", "O\"Brien"},
                      AskCase{"unclosed quote runs to the end", "\"Smith, John", "Smith, John"}),
    testing::name_by(&AskCase::what));

struct AskAgainCase {
  const char* what;
  const char* typed;
  const char* reason;
};

class AskAgainTest : public ::testing::TestWithParam<AskAgainCase> {};

TEST_P(AskAgainTest, LineTheRuleWouldCutShowsAReasonAndThePromptAgain) {
  const AskAgainCase& c = GetParam();
  RecordingScreen screen;
  ScriptedKeyboard keyboard(screen, {c.typed, "9600"});
  EXPECT_EQ(ask(screen, keyboard, "Baud "), "9600") << c.typed;
  EXPECT_EQ(screen.lines(),
            (std::vector<std::string>{std::string("Baud ") + c.typed, c.reason, "Baud 9600"}))
      << c.typed;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AskAgainTest,
    ::testing::Values(AskAgainCase{"comma outside quotes", "2400,N", kCommaNeedsQuotes},
                      AskAgainCase{"comma at the end", "2400,", kCommaNeedsQuotes},
                      AskAgainCase{"comma after a quoted part", "\"2400\" ,N", kCommaNeedsQuotes},
                      AskAgainCase{"quote inside quotes at the end", "\"Shoemaker, \"Jr\"\"",
                                   kQuoteInsideQuotes},
                      AskAgainCase{"quote inside quotes", "\"O\"Brien, Jr\"", kQuoteInsideQuotes},
                      AskAgainCase{"text after the closing quote", "\"ab\"cd", kQuoteInsideQuotes}),
    testing::name_by(&AskAgainCase::what));

TEST(AskTooLongTest, AnswerLongerThanTheBoundIsNotKeptAndAskedAgain) {
  const std::string at_bound(kLongestLine, 'x');
  RecordingScreen screen;
  // The keyboard gives one byte more than the bound for a longer line (the host drops the
  // rest as it comes).
  ScriptedKeyboard keyboard(screen, {std::string(3 * kLongestLine, 'y'), at_bound});
  EXPECT_EQ(ask(screen, keyboard, "Name : "), at_bound);
  EXPECT_EQ(screen.lines(),
            (std::vector<std::string>{"Name : " + std::string(kLongestLine + 1, 'y'),
                                      kAnswerTooLong, "Name : " + at_bound}));
}

// Input from no terminal that twice in a row gives no line end within the bound, as a device
// that never ends a line does, ends the questions; at a terminal, or with another answer in
// between, the question is asked again.
TEST(AskTooLongTest, SecondTooLongAnswerInARowFromNoTerminalEndsTheQuestions) {
  const std::string too_long(kLongestLine + 1, '\0');
  {
    RecordingScreen screen;
    ScriptedKeyboard keyboard(screen, {too_long, too_long, "2400"}, false);
    EXPECT_THROW(ask(screen, keyboard, "Baud "), AnswersWithoutLineEnds);
    EXPECT_EQ(screen.lines(),
              (std::vector<std::string>{"Baud " + too_long, kAnswerTooLong, "Baud " + too_long}));
  }
  {
    RecordingScreen screen;
    ScriptedKeyboard keyboard(screen, {too_long, too_long, "2400"}, true);
    EXPECT_EQ(ask(screen, keyboard, "Baud "), "2400");
  }
  {
    RecordingScreen screen;
    ScriptedKeyboard keyboard(screen, {too_long, "24,00", too_long, "2400"}, false);
    EXPECT_EQ(ask(screen, keyboard, "Baud "), "2400");
  }
}

TEST(AskEndTest, EndedInputRaisesKeyboardEnded) {
  RecordingScreen screen;
  ScriptedKeyboard keyboard(screen, {});
  EXPECT_THROW(ask(screen, keyboard, "Name : "), KeyboardEnded);
  EXPECT_EQ(screen.lines(), std::vector<std::string>{"Name : "});
}

}  // namespace
}  // namespace hopgate
