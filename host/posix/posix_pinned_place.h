#pragma once

#include <sys/stat.h>

#include <string>

namespace hopgate {

// Where a pin of PosixFileSystem holds its entry: the directory, open for as long as the pin
// lives, the entry's name in it, and what the entry held when last looked at.
struct PinnedPlace {
  int directory = -1;
  std::string entry_name;
  bool exists = false;
  struct stat st {};
};

}  // namespace hopgate
