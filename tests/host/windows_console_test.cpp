// The Windows console host: colour attributes, and the screen and keyboard when they are
// redirected to files. A real console is tried by the end-to-end tests through Wine's console.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>

#include "host/windows/console_screen.h"
#include "host/windows/oem_name.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

// The limit handed to read_line. A longer line comes back as 65537 bytes, one more than the limit,
// so a caller can tell it from a line that just fits.
constexpr std::size_t kBound = 65536;

TEST(WindowsConsoleTest, ColourNumbersAreTheConsolesOwnAttributes) {
  // The console's bits are the PC palette's: blue 1, green 2, red 4, bright 8.
  EXPECT_EQ(console_attributes(0, 0x07), 0x00);
  // The second argument is the attribute set in force: its low four bits give way to the new
  // colour and the higher bits are kept.
  EXPECT_EQ(console_attributes(1, 0x07), FOREGROUND_BLUE);
  EXPECT_EQ(console_attributes(4, 0x07), FOREGROUND_RED);
  // 10 is 8 + 2, so bright and green; 14 in the next check is 8 + 4 + 2, bright with red and
  // green, which is yellow.
  EXPECT_EQ(console_attributes(10, 0x07), FOREGROUND_GREEN | FOREGROUND_INTENSITY);
  EXPECT_EQ(console_attributes(14, 0x07), FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY);
  // Blinking cannot be shown: the same colour, steady.
  EXPECT_EQ(console_attributes(26, 0x07), console_attributes(10, 0x07));
  // 28 is 16 + 12. The 16 for blinking is dropped, and 12 is 8 + 4, bright red.
  EXPECT_EQ(console_attributes(28, 0x07), FOREGROUND_RED | FOREGROUND_INTENSITY);
  // The background stays.
  EXPECT_EQ(console_attributes(14, BACKGROUND_BLUE | 0x07), BACKGROUND_BLUE | 0x0E);
  // Colours run from 0 to 31, the upper half being the blinking ones; both neighbours of that
  // range throw.
  EXPECT_THROW(console_attributes(32, 0x07), std::out_of_range);
  EXPECT_THROW(console_attributes(-1, 0x07), std::out_of_range);
}

// A console screen buffer of the process's console (one is made where the process has none),
// or an invalid handle where no console can be had.
HANDLE console_buffer() {
  const auto make = [] {
    return ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       CONSOLE_TEXTMODE_BUFFER, nullptr);
  };
  HANDLE buffer = make();
  if (buffer == INVALID_HANDLE_VALUE && ::AllocConsole()) buffer = make();
  return buffer;
}

WORD attributes_of(HANDLE buffer) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  EXPECT_TRUE(::GetConsoleScreenBufferInfo(buffer, &info));
  return info.wAttributes;
}

// On a console, the colours set are its character attributes over its own background, and
// the attributes it had at the start come back at the screen's normal end.
TEST(WindowsConsoleTest, ConsoleGetsItsOwnAttributesBackAtTheEnd) {
  HANDLE buffer = console_buffer();
  if (buffer == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console for this process";
  const WORD own = BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY;
  ASSERT_TRUE(::SetConsoleTextAttribute(buffer, own));
  {
    ConsoleScreen screen(buffer);
    ASSERT_TRUE(screen.is_terminal());
    screen.set_color(12);
    EXPECT_EQ(attributes_of(buffer), BACKGROUND_BLUE | 12);
    screen.set_color(26);
    EXPECT_EQ(attributes_of(buffer), BACKGROUND_BLUE | 10);
  }
  EXPECT_EQ(attributes_of(buffer), own);
  ::CloseHandle(buffer);
}

// The caller owns the handle and has to close it. Opening for writing empties an existing file,
// while opening for reading requires one.
HANDLE open_file(const std::string& path, bool write) {
  HANDLE handle =
      ::CreateFileW(wide_from_oem(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A non-fatal check, because the function returns a value; after a failure the invalid handle
  // still goes back to the caller.
  EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path;
  return handle;
}

TEST(WindowsConsoleTest, RedirectedScreenGetsPlainLinesEndingInCrLf) {
  testing::TempDir dir;
  HANDLE out = open_file(dir / "screen", true);
  {
    // The block ends the screen's life before its handle is closed, and the handle is closed
    // before the file is read back.
    ConsoleScreen screen(out);
    screen.clear_screen();
    screen.set_color(26);
    screen.show("Label: ");
    screen.show("\xC9\xCD value");  // code page 437 bytes pass as they are
    screen.end_line();
    screen.end_line();
    // The range is checked even where colours are not shown, and the refused call adds nothing to
    // the file.
    EXPECT_THROW(screen.set_color(40), std::out_of_range);
  }
  ::CloseHandle(out);
  EXPECT_EQ(dir.read("screen"), "Label: \xC9\xCD value\r\n\r\n");
}

TEST(WindowsConsoleTest, RedirectedKeyboardGivesLinesAndEchoesThem) {
  testing::TempDir dir;
  // The input mixes CR LF, a bare LF, an empty line and a last line without an end; leading blanks
  // belong to the line.
  dir.write("in", "  first\r\nsecond\n\r\nlast without end");
  HANDLE in = open_file(dir / "in", false);
  HANDLE out = open_file(dir / "screen", true);
  {
    ConsoleKeyboard keyboard(in, out);
    EXPECT_EQ(keyboard.read_line(kBound), "  first");
    EXPECT_EQ(keyboard.read_line(kBound), "second");
    EXPECT_EQ(keyboard.read_line(kBound), "");
    EXPECT_EQ(keyboard.read_line(kBound), "last without end");
    // The end of input gives no value, unlike the empty line above, and asking again gives the
    // same answer.
    EXPECT_EQ(keyboard.read_line(kBound), std::nullopt);
    EXPECT_EQ(keyboard.read_line(kBound), std::nullopt);
  }
  ::CloseHandle(in);
  ::CloseHandle(out);
  // The echo ends each line in CR LF whatever the input used, including the last one, which had no
  // end at all.
  EXPECT_EQ(dir.read("screen"), "  first\r\nsecond\r\n\r\nlast without end\r\n");
}

TEST(WindowsConsoleTest, RedirectedLineLongerThanTheBoundGivesOneByteMoreAndTheNextIsWhole) {
  testing::TempDir dir;
  const std::string at_bound(kBound, 'x');
  // The lines hold 65536, 65537 and 3145728 bytes, followed by a short one: exactly at the limit,
  // one over it, and far beyond it.
  dir.write("in", at_bound + "\r\n" + at_bound + "y\n" + std::string(3 << 20, 'z') + "\r\nnext");
  HANDLE in = open_file(dir / "in", false);
  HANDLE out = open_file(dir / "screen", true);
  {
    ConsoleKeyboard keyboard(in, out);
    EXPECT_EQ(keyboard.read_line(kBound), at_bound);
    EXPECT_EQ(keyboard.read_line(kBound), at_bound + "y");
    // The rest of the long line is read and thrown away, otherwise the next call would return more
    // z's instead of "next".
    EXPECT_EQ(keyboard.read_line(kBound), std::string(kBound + 1, 'z'));
    EXPECT_EQ(keyboard.read_line(kBound), "next");
    EXPECT_EQ(keyboard.read_line(kBound), std::nullopt);
  }
  ::CloseHandle(in);
  ::CloseHandle(out);
  // Only the bytes that were handed back are echoed, so the long line appears as 65537 z's.
  EXPECT_EQ(dir.read("screen"),
            at_bound + "\r\n" + at_bound + "y\r\n" + std::string(kBound + 1, 'z') + "\r\nnext\r\n");
}

TEST(WindowsConsoleTest, OemBytesRoundTripThroughTheWideApi) {
  std::string all;
  // Byte 0 is left out, so byte b stands at index b - 1, as the two lookups below use it.
  for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  const std::wstring wide = wide_from_oem(all);
  EXPECT_EQ(wide.size(), all.size());
  EXPECT_EQ(wide[0x81 - 1], L'\u00FC');  // u with diaeresis
  EXPECT_EQ(wide[0xC9 - 1], L'\u2554');  // double box corner
  EXPECT_EQ(oem_from_wide(wide), all);
  EXPECT_EQ(oem_from_wide(L"\u20AC"), "?");  // the euro sign has no place in code page 437
}

}  // namespace
}  // namespace hopgate
