#include "common/console.h"

#include <gtest/gtest.h>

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
                      AskCase{"unclosed quote runs to the end", "\"Smith, John", "Smith, John"}),
    testing::name_by(&AskCase::what));

TEST(AskCommaTest, LineWithACommaOutsideQuotesShowsThePromptAgain) {
  for (const char* typed : {"2400,N", "2400,", "\"2400\",N"}) {
    RecordingScreen screen;
    ScriptedKeyboard keyboard(screen, {typed, "9600"});
    EXPECT_EQ(ask(screen, keyboard, "Baud "), "9600") << typed;
    EXPECT_EQ(screen.lines(), (std::vector<std::string>{std::string("Baud ") + typed, "Baud 9600"}))
        << typed;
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
