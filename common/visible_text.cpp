#include "common/visible_text.h"

namespace hopgate {

std::string visible_text(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      shown += '^';
      shown += static_cast<char>(byte + 0x40);
    } else if (byte == 0x7F) {
      shown += "^?";
    } else if (byte > 0x7F) {
      // Shown as a code, not as itself: a byte such as 9Bh starts a control sequence on some
      // terminals.
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0F];
    } else {
      shown += c;
    }
  }
  return shown;
}

bool has_edge_blanks(std::string_view text) {
  return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

std::string shown_value(std::string_view text) {
  if (text.empty() || has_edge_blanks(text)) return '"' + visible_text(text) + '"';
  return visible_text(text);
}

}  // namespace hopgate
