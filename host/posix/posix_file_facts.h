#pragma once

#include "host/file_facts.h"

namespace hopgate {

// Names on this host looked at with lstat and stat, found by DOS-style names (dos_path.h).
class PosixFileInspector : public FileInspector {
 public:
  FileFacts inspect(std::string_view dos_name) override;
};

}  // namespace hopgate
