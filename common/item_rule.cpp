// The item rule: how a text value is taken from a setup file, PCBOARD.DAT or a typed answer.
//
// From the current position: blanks (20h) are skipped, line ends are not, so an empty line is
// the empty item. A CR LF, a lone CR and a lone LF each end a line, and a 1Ah byte ends the
// text. An item that begins with a double quote runs to the closing quote (or, unclosed, to
// the line end); whatever stands after the closing quote up to the comma or line end is
// dropped. Any other item runs to the next comma or line end. The comma or line end that ends
// an item is consumed.
#include "common/item_rule.h"

#include <optional>
#include <string>

#include "common/io_failure.h"
#include "common/seq_file.h"

namespace hopgate {
namespace {

constexpr int kEndOfText = 0x1A;

bool is_line_end(int byte) { return byte == '\r' || byte == '\n'; }

bool is_end(int byte) { return byte < 0 || byte == kEndOfText; }

// A typed line read by the same rule as a file: peek and get over its bytes.
class LineCursor {
 public:
  explicit LineCursor(std::string_view line) : line_(line) {}
  int peek() const { return pos_ < line_.size() ? static_cast<unsigned char>(line_[pos_]) : -1; }
  int get() {
    int byte = peek();
    if (byte >= 0) ++pos_;
    return byte;
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

// Takes the line end that stands next: CR LF, CR or LF.
template <class Cursor>
void consume_line_end(Cursor& in) {
  if (in.get() == '\r' && in.peek() == '\n') in.get();
}

// Takes everything up to and including the next comma or line end (or up to the end). Gives
// whether a comma ended it.
template <class Cursor>
bool skip_to_separator(Cursor& in) {
  for (int byte = in.peek(); !is_end(byte); byte = in.peek()) {
    if (is_line_end(byte)) {
      consume_line_end(in);
      return false;
    }
    in.get();
    if (byte == ',') return true;
  }
  return false;
}

// The next item, or nothing when no item begins before the end of the text. `*comma` tells
// whether a comma outside double quotes ended the item.
template <class Cursor>
std::optional<std::string> scan_item(Cursor& in, bool* comma) {
  *comma = false;
  int byte = in.peek();
  while (byte == ' ') {
    in.get();
    byte = in.peek();
  }
  if (is_end(byte)) return std::nullopt;

  std::string item;
  if (byte == '"') {
    in.get();
    for (byte = in.peek(); !is_end(byte) && !is_line_end(byte); byte = in.peek()) {
      in.get();
      if (byte == '"') {
        *comma = skip_to_separator(in);
        return item;
      }
      item.push_back(static_cast<char>(byte));
    }
    // Unclosed: the item ends at the line end, which is consumed.
    if (is_line_end(byte)) consume_line_end(in);
    return item;
  }

  for (; !is_end(byte); byte = in.peek()) {
    if (is_line_end(byte)) {
      consume_line_end(in);
      break;
    }
    in.get();
    if (byte == ',') {
      *comma = true;
      break;
    }
    item.push_back(static_cast<char>(byte));
  }
  return item;
}

}  // namespace

std::string read_item(SeqFile& file) {
  bool comma = false;
  std::optional<std::string> item = scan_item(file, &comma);
  if (!item) throw IoError(IoFailure::InputPastEnd, file.name());
  return *std::move(item);
}

LineItem first_item_of_line(std::string_view line) {
  LineCursor in(line);
  bool comma = false;
  std::optional<std::string> item = scan_item(in, &comma);
  return {item.value_or(std::string()), comma};
}

}  // namespace hopgate
