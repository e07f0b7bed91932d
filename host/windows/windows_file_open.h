#pragma once

#include <windows.h>

#include <string_view>

namespace hopgate {

enum class FileOpen {
  Read,           // an existing file, for reading
  CreateOrEmpty,  // the existing file emptied, or a new one, for writing
};

// Opens the file that `dos_name` names. Other programs may read it, and replace or remove it,
// while it is open: a node reading the log must not stop another from replacing it. Raises
// IoError: BadFileName (see check_dos_name), FileNotFound, PathNotFound,
// NotARegularFile for a directory, a console or another device, or a pipe, or the host's
// failure.
HANDLE open_disk_file(std::string_view dos_name, FileOpen how);

}  // namespace hopgate
