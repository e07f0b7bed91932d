#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hopgate {

// The local text console, output side. Nothing shown here reaches the caller.
class Screen {
 public:
  virtual ~Screen() = default;
  // Clears the whole screen and puts the cursor top left. The colour stays in force.
  virtual void clear_screen() = 0;
  // Colour for everything shown afterwards: 0 to 15 the PC text palette, 16 to 31 the same
  // colours blinking.
  virtual void set_color(int color) = 0;
  // Shows the text at the cursor, as it is.
  virtual void show(std::string_view text) = 0;
  // Moves the cursor to the start of the next line.
  virtual void end_line() = 0;
  // Puts out at once whatever has been shown and not yet put out. A screen may hold its lines
  // until then, so that a whole screen goes out in one piece: called before the program waits
  // (a pause, the line, the keyboard) and before a line goes to standard error, so that what
  // is shown is out while it waits and stays in order with that line. The screen's end puts
  // out the rest, an end by a termination signal included.
  virtual void flush() {}
  // Whether a person can be watching: the output goes to a terminal, not to a file or a pipe.
  virtual bool is_terminal() const = 0;
};

// How much of the rest of a line too long to keep a keyboard passes over before it gives what
// follows as the next line: far more than any file of answers holds, and soon reached when
// the input is a device that never ends a line.
inline constexpr std::uint64_t kLongestRestDropped = std::uint64_t{1} << 32;

// The keyboard of the local console.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // One typed line without its line end (a LF, or a CR LF); nothing when the input has ended.
  // A line longer than `longest` bytes is read to its end but not kept: its first `longest` + 1
  // bytes are given, so the caller can tell, and the rest is dropped as it comes; after
  // kLongestRestDropped bytes dropped without a line end, what follows is the next line. The
  // line and its Enter appear on the screen as typed, so the cursor is then at the start of the
  // next line.
  virtual std::optional<std::string> read_line(std::size_t longest) = 0;
  // Whether the lines come from a terminal that a person types at, rather than from a file, a
  // pipe or a device.
  virtual bool is_terminal() const = 0;
};

}  // namespace hopgate

namespace hopgate {

// The screen on this host's standard output, and the keyboard on its standard input.
std::unique_ptr<Screen> make_host_screen();
std::unique_ptr<Keyboard> make_host_keyboard();

}  // namespace hopgate
