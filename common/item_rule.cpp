// The item rule: how a text value is taken from a setup file, PCBOARD.DAT or a typed answer.
//
// From the current position: blanks (20h) are skipped, line ends are not, so an empty line is
// the empty item. A CR LF, a lone CR and a lone LF each end a line, and a 1Ah byte ends the
// text. An item that begins with a double quote runs to the closing quote (or, unclosed, to
// the line end); whatever stands after the closing quote up to the comma or line end is
// dropped. Any other item runs to the next comma or line end. The comma or line end that ends
// an item is consumed.
//
// PCBOARD.DAT is PCBoard's file of one value to a line, so it is read by lines: each line is
// one item by the same rule, except that a comma is part of the item and whatever stands after
// a closing quote is dropped up to the line end.
//
// A file is cut into lines by SeqFile::take_line, which holds every line to kLongestLine bytes,
// and the rule runs over those lines; an item never reaches past its line end, so the rule
// reads the same as over the bytes of the file.
#include "common/item_rule.h"

#include <optional>
#include <string>

#include "host/io_failure.h"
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

// A text file read by the same rule: the bytes of its lines, each line end as one LF.
class TextCursor {
 public:
  explicit TextCursor(SeqFile& file) : file_(file) {}
  int peek() { return file_.peek_text(); }
  int get() { return file_.get_text(); }

 private:
  SeqFile& file_;
};

// Takes the line end that stands next: CR LF, CR or LF.
template <class Cursor>
void consume_line_end(Cursor& in) {
  if (in.get() == '\r' && in.peek() == '\n') in.get();
}

// How an item ends: at a comma or line end (the items of setup files and answers), or at the
// line end alone (the lines of PCBOARD.DAT).
enum class Split { AtCommas, AtLineEnds };

// What scanning found beyond the item itself.
struct ItemEnd {
  bool comma = false;        // a comma outside double quotes ended the item
  bool after_quote = false;  // something other than blanks stood after the closing quote
};

// Takes everything up to and including the next separator (or up to the end). Gives whether
// a comma ended it and whether anything but blanks was passed over.
template <class Cursor>
ItemEnd skip_to_separator(Cursor& in, Split split) {
  ItemEnd end;
  for (int byte = in.peek(); !is_end(byte); byte = in.peek()) {
    if (is_line_end(byte)) {
      consume_line_end(in);
      return end;
    }
    in.get();
    if (byte == ',' && split == Split::AtCommas) {
      end.comma = true;
      return end;
    }
    if (byte != ' ') end.after_quote = true;
  }
  return end;
}

// The next item, or nothing when no item begins before the end of the text. `*end` tells
// how the item ended.
template <class Cursor>
std::optional<std::string> scan_item(Cursor& in, Split split, ItemEnd* end) {
  *end = ItemEnd();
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
        *end = skip_to_separator(in, split);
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
    if (byte == ',' && split == Split::AtCommas) {
      end->comma = true;
      break;
    }
    item.push_back(static_cast<char>(byte));
  }
  return item;
}

}  // namespace

std::string read_item(SeqFile& file) {
  TextCursor in(file);
  ItemEnd end;
  std::optional<std::string> item = scan_item(in, Split::AtCommas, &end);
  if (!item) throw IoError(IoFailure::InputPastEnd, file.name());
  return *std::move(item);
}

std::string read_line_item(SeqFile& file) {
  TextCursor in(file);
  ItemEnd end;
  std::optional<std::string> item = scan_item(in, Split::AtLineEnds, &end);
  if (!item) throw IoError(IoFailure::InputPastEnd, file.name());
  return *std::move(item);
}

LineItem first_item_of_line(std::string_view line) {
  LineCursor in(line);
  ItemEnd end;
  std::optional<std::string> item = scan_item(in, Split::AtCommas, &end);
  return {item.value_or(std::string()), end.comma, end.after_quote};
}

std::optional<std::string> line_for_item(std::string_view value) {
  // A line end or a 1Ah byte would end the item early, quoted or not.
  if (value.find_first_of("\r\n\x1A") != std::string_view::npos) return std::nullopt;
  // Taken whole as it stands: the item runs to the line end, trailing blanks included, and an
  // empty line is the empty item.
  const bool as_it_stands = value.find(',') == std::string_view::npos &&
                            (value.empty() || (value.front() != ' ' && value.front() != '"'));
  if (as_it_stands) return std::string(value);
  // In quotes, blanks and commas are part of the item, but the next double quote ends it.
  if (value.find('"') != std::string_view::npos) return std::nullopt;
  return "\"" + std::string(value) + "\"";
}

}  // namespace hopgate
