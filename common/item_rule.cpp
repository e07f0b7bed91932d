// The item rule: how a text value is taken from a setup file or PCBOARD.DAT.
//
// From the current position: blanks (20h) are skipped, line ends are not, so an empty line is
// the empty item. A CR LF, a lone CR and a lone LF each end a line, and a 1Ah byte ends the
// text. An item that begins with a double quote runs to the closing quote (or, unclosed, to
// the line end); whatever stands after the closing quote up to the comma or line end is
// dropped. Any other item runs to the next comma or line end. The comma or line end that ends
// an item is consumed.
#include <string>

#include "common/io_failure.h"
#include "common/seq_file.h"

namespace hopgate {
namespace {

constexpr int kEndOfText = 0x1A;

bool is_line_end(int byte) { return byte == '\r' || byte == '\n'; }

bool is_end(int byte) { return byte < 0 || byte == kEndOfText; }

// Takes the line end that stands next: CR LF, CR or LF.
void consume_line_end(SeqFile& file) {
  if (file.get() == '\r' && file.peek() == '\n') file.get();
}

// Takes everything up to and including the next comma or line end (or up to the end).
void skip_to_separator(SeqFile& file) {
  for (int byte = file.peek(); !is_end(byte); byte = file.peek()) {
    if (is_line_end(byte)) {
      consume_line_end(file);
      return;
    }
    file.get();
    if (byte == ',') return;
  }
}

}  // namespace

std::string read_item(SeqFile& file) {
  int byte = file.peek();
  while (byte == ' ') {
    file.get();
    byte = file.peek();
  }
  if (is_end(byte)) throw IoError(IoFailure::InputPastEnd, file.name());

  std::string item;
  if (byte == '"') {
    file.get();
    for (byte = file.peek(); !is_end(byte) && !is_line_end(byte); byte = file.peek()) {
      file.get();
      if (byte == '"') {
        skip_to_separator(file);
        return item;
      }
      item.push_back(static_cast<char>(byte));
    }
    // Unclosed: the item ends at the line end, which is consumed.
    if (is_line_end(byte)) consume_line_end(file);
    return item;
  }

  for (; !is_end(byte); byte = file.peek()) {
    if (is_line_end(byte)) {
      consume_line_end(file);
      break;
    }
    file.get();
    if (byte == ',') break;
    item.push_back(static_cast<char>(byte));
  }
  return item;
}

}  // namespace hopgate
