#pragma once

#include <string>

namespace hopgate {

// Where a pin of DosFileSystem holds its entry: the file's full DOS name (DOS has no links,
// so the name is the entry), whose directory is the pin's.
struct PinnedPlace {
  std::string full;
};

}  // namespace hopgate
