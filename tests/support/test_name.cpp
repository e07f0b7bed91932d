/*
 * Builds the name in one pass, where a dropped character makes the next kept one a word start.
 */
#include "tests/support/test_name.h"

namespace hopgate::testing {

std::string test_name(std::string_view description) {
  std::string name;
  bool word_start = true;
  for (char c : description) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) {
      word_start = true;
      continue;
    }
    // A digit uses up the word start too: "2nd try" gives "2ndTry".
    name.push_back(word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    word_start = false;
  }
  return name.empty() ? "Case" : name;
}

}  // namespace hopgate::testing
