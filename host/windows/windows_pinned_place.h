#pragma once

#include <string>

namespace hopgate {

// Where a pin of WindowsFileSystem holds its entry: the full name of the file (a link there
// followed once, when pinned), whose directory is the pin's.
struct PinnedPlace {
  std::wstring target;
};

}  // namespace hopgate
