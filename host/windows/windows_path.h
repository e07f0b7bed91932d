#pragma once

#include <string>
#include <string_view>

namespace hopgate {

// DOS names are this host's own: drive letters are real drives, \ and / both separate, and
// the file system matches names without regard to case. What is left to do is to refuse the
// names that the door and the installer refuse on every host, and to give the rest to the
// wide API.

// Raises BadFileName unless `dos_name` can be a file name: it is empty, or holds a control
// character, one of " * ? < > | or a colon other than after a drive letter. Raises
// PathFileAccessError for a name that ends in a separator or a drive alone (C:, C:\), a directory,
// or whose last name is one of the device names (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// with any extension).
void check_dos_name(std::string_view dos_name);

// The checked name for the wide API.
std::wstring native_path(std::string_view dos_name);

// The attributes of the existing file or directory, or INVALID_FILE_ATTRIBUTES (with the
// error in GetLastError) when there is none.
unsigned long path_attributes(const std::wstring& path);

// Whether `attributes` (from path_attributes) are a directory's.
bool is_directory(unsigned long attributes);

// The path of the file that a link at `path` (with `attributes` from path_attributes) leads
// to; `path` itself when it is no link. A link stays a link: the file it leads to is the one
// replaced, and the one whose directory holds its lock. Names `name` in a failure.
std::wstring final_target(const std::wstring& path, unsigned long attributes,
                          const std::string& name);

}  // namespace hopgate
