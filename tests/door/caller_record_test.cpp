/*
 * Builds caller records in memory, stores them as PCBOARD.SYS and checks two stages: reading the
 * fixed-width fields as raw text, and deriving the caller's identity from them. The raw stage
 * keeps padding and letter case. The derived stage trims trailing spaces, upper-cases the first
 * name and cuts the last name out of the full name by position. Tests of the derived stage go
 * through the fixture's helper, which runs both stages in turn.
 */
#include "door/caller_record.h"

#include <gtest/gtest.h>

#include "host/io_failure.h"
#include "tests/support/caller_record_builder.h"
#include "tests/support/memory_file_system.h"

namespace hopgate {
namespace {

using testing::CallerRecordBuilder;

class CallerRecordTest : public ::testing::Test {
 protected:
  CallerIdentity identity_of(const CallerRecordBuilder& builder) {
    files.files["PCBOARD.SYS"] = builder.bytes();
    return derive_caller_identity(read_caller_record(files, "PCBOARD.SYS"));
  }

  testing::MemoryFileSystem files;
};

TEST_F(CallerRecordTest, ReadsTheFieldsAtTheirOffsets) {
  CallerRecordBuilder builder;
  builder.graphics_letter("Y")
      .baud_text("2400 ")
      .connect_text("2400 ")
      .first_name("john")
      .full_name("john smith")
      .minutes_left(-32768);
  files.files["PCBOARD.SYS"] = builder.bytes(10);
  CallerRecord record = read_caller_record(files, "PCBOARD.SYS");
  EXPECT_EQ(record.graphics_letter, "Y");
  EXPECT_EQ(record.baud_text, "2400 ");
  // The raw fields keep their full width, 15 characters for the first name and 25 for the full
  // name; trimming belongs to the derived identity.
  EXPECT_EQ(record.first_name, "john           ");
  EXPECT_EQ(record.full_name, "john smith               ");
  EXPECT_EQ(record.minutes_left, -32768);
}

TEST_F(CallerRecordTest, RecordOf127BytesIsInputPastEnd) {
  // One byte short of the 128 that a caller record needs, so the limit is tested at its edge.
  files.files["PCBOARD.SYS"] = CallerRecordBuilder().bytes().substr(0, 127);
  try {
    read_caller_record(files, "PCBOARD.SYS");
    FAIL() << "a short record was read";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::InputPastEnd);
  }
}

TEST_F(CallerRecordTest, BytesWithMeaningInTextFilesAreDataHere) {
  CallerRecordBuilder builder;
  // The first name is 7 bytes long, so the last name starts at index 8 of the full name, just
  // after the space.
  builder.first_name("a\x1A\r\n,\"b").full_name("a\x1A\r\n,\"b x");
  CallerIdentity identity = identity_of(builder);
  EXPECT_EQ(identity.first_name, "A\x1A\r\n,\"B");
  EXPECT_EQ(identity.last_name, "x");
}

TEST_F(CallerRecordTest, LocalCallerOnlyWhenConnectTextIsExactlyLocal) {
  EXPECT_EQ(identity_of(CallerRecordBuilder().baud_text("2400 ").connect_text("Local")).baud_text,
            "0");
  EXPECT_EQ(identity_of(CallerRecordBuilder().baud_text("2400 ").connect_text("LOCAL")).baud_text,
            "2400 ");
  EXPECT_EQ(identity_of(CallerRecordBuilder().baud_text("19200").connect_text("local")).baud_text,
            "19200");
}

TEST_F(CallerRecordTest, NamesAreCutByPosition) {
  struct Case {
    const char* first;
    const char* full;
    const char* first_name;
    const char* last_name;
  };
  // The last name starts one past the trimmed first name's length, whatever stands there. JOHNNY
  // has 6 letters, so 7 characters of "JOHN SMITH" are skipped and "ITH" is left.
  const Case cases[] = {
      {"john", "john smith", "JOHN", "smith"},
      {"JOHNNY", "JOHN SMITH", "JOHNNY", "ITH"},
      {"john", "john", "JOHN", ""},
      {"", "john smith", "", "ohn smith"},
      {"john", "john  smith", "JOHN", " smith"},
      {"a{|}~`\x7F\xE9", "x", "A[\\]^`\x7F\xE9", ""},
  };
  for (const Case& c : cases) {
    CallerIdentity identity =
        identity_of(CallerRecordBuilder().first_name(c.first).full_name(c.full));
    EXPECT_EQ(identity.first_name, c.first_name) << c.first << " / " << c.full;
    EXPECT_EQ(identity.last_name, c.last_name) << c.first << " / " << c.full;
  }
}

TEST_F(CallerRecordTest, NulPaddingIsKeptOnlySpacesAreTrimmed) {
  CallerRecordBuilder builder;
  // The explicit lengths keep the NULs, at which a plain literal would end. The first name stays 4
  // bytes long, so 5 bytes of the full name are skipped.
  builder.first_name(std::string("al\0\0", 4)).full_name(std::string("al\0\0 x\0", 7));
  CallerIdentity identity = identity_of(builder);
  EXPECT_EQ(identity.first_name, std::string("AL\0\0", 4));
  EXPECT_EQ(identity.last_name, std::string("x\0", 2));
}

TEST(TextFunctionsTest, UpperAsciiAndTrimRightSpaces) {
  EXPECT_EQ(upper_ascii(""), "");
  // Codes from 'a' up to '~' drop by 32, so '{' becomes '[' as well; the backquote just below that
  // range stays.
  EXPECT_EQ(upper_ascii("az{~`@"), "AZ[^`@");
  EXPECT_EQ(trim_right_spaces(""), "");
  EXPECT_EQ(trim_right_spaces("     "), "");
  EXPECT_EQ(trim_right_spaces("  a b \t  "), "  a b \t");
}

}  // namespace
}  // namespace hopgate
