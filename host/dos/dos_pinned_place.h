#pragma once

#include <string>

namespace hopgate {

// Where a pin of DosFileSystem holds its entry: the file's full DOS name, whose directory is
// the pin's (DOS has no links, so the name leads there for good).
struct PinnedPlace {
  std::string full;
};

}  // namespace hopgate
