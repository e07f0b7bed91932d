/*
 * Builds DORINFO1.DEF from the four lines of BOARDID.CFG and the caller's identity, and compares
 * the whole text of twelve lines. The fixture supplies the board file and a remote caller, whose
 * fields the tests change before writing. The board file is read before the replacement begins, so
 * a missing one leaves the old drop file alone.
 */
#include "door/drop_file.h"

#include <gtest/gtest.h>

#include "host/io_failure.h"
#include "tests/support/memory_file_operations.h"
#include "tests/support/memory_file_system.h"

namespace hopgate {
namespace {

class DropFileTest : public ::testing::Test {
 protected:
  std::string drop_file(const CallerIdentity& identity) {
    write_drop_file(files, operations, identity);
    return files.files["DORINFO1.DEF"];
  }

  testing::MemoryFileSystem files;
  testing::MemoryFileOperations operations{files};
  CallerIdentity caller{"JOHN", "smith", "2400 ", "Y", 45};
  void SetUp() override { files.files["BOARDID.CFG"] = "Heron\r\nOrlin\r\nShoe\r\nCOM2\r\n"; }
};

TEST_F(DropFileTest, RemoteCallerGetsTheTwelveLines) {
  // The baud text keeps its trailing space, so two spaces precede BAUD. The minutes have a place
  // for the sign in front and a space behind: 45 gives " 45 " and -1 gives "-1 ".
  EXPECT_EQ(drop_file(caller),
            "Heron\r\nOrlin\r\nShoe\r\nCOM2\r\n2400  BAUD,N,8,1\r\n0\r\nJOHN\r\nsmith\r\n"
            "Unused, Line\r\n1\r\n20\r\n 45 \r\n");
}

TEST_F(DropFileTest, LocalCallerGetsComZeroAndBaudZero) {
  // The baud text "0" marks a local caller, and the port line then reads COM0 in place of the
  // board's COM2.
  caller.baud_text = "0";
  caller.graphics_letter = "N";
  caller.minutes_left = -1;
  caller.last_name = "";
  EXPECT_EQ(drop_file(caller),
            "Heron\r\nOrlin\r\nShoe\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nJOHN\r\n\r\n"
            "Unused, Line\r\n0\r\n20\r\n-1 \r\n");
}

TEST_F(DropFileTest, GraphicsLineIsEmptyForAnyOtherLetter) {
  // The letter must match exactly: Y gives 1 and N gives 0, but a small y gives an empty line. The
  // line itself stays, so those after it keep their places.
  for (const char* letter : {"y", "7", " "}) {
    caller.graphics_letter = letter;
    std::string text = drop_file(caller);
    EXPECT_NE(text.find("Unused, Line\r\n\r\n20\r\n"), std::string::npos) << letter;
  }
}

TEST_F(DropFileTest, CallerTextsCannotChangeTheShapeOfTheFile) {
  caller.first_name = "EVIL\r\n20\r\n";
  // Line ends and the end-of-file mark become spaces, one for one, since a line break here would
  // shift every later line. The comma, the NUL and the high byte pass unchanged.
  caller.last_name = std::string("x\n\x1A,\0\xE9", 6);
  caller.baud_text = "24\r00";
  const std::string text = drop_file(caller);
  EXPECT_EQ(text, std::string(
                      "Heron\r\nOrlin\r\nShoe\r\nCOM2\r\n24 00 BAUD,N,8,1\r\n0\r\nEVIL  20  \r\n") +
                      std::string("x  ,\0\xE9\r\n", 8) + "Unused, Line\r\n1\r\n20\r\n 45 \r\n");
}

TEST_F(DropFileTest, MissingBoardIdentityLeavesTheOldDropFile) {
  files.files.erase("BOARDID.CFG");
  files.files["DORINFO1.DEF"] = "old";
  EXPECT_THROW(write_drop_file(files, operations, caller), IoError);
  EXPECT_EQ(operations.log, std::vector<std::string>{});
  EXPECT_EQ(files.files["DORINFO1.DEF"], "old");
}

}  // namespace
}  // namespace hopgate
