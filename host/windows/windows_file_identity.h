#pragma once

#include <windows.h>

#include <string>

namespace hopgate {

// The identity FileFacts gives a file on a disk: its volume and its index on that volume, the
// same for every name of one file.
std::string file_identity(const BY_HANDLE_FILE_INFORMATION& info);

// The identity FileFacts gives a file not yet made at `path`: the full name it would be made
// under, folded as the file system matches names; empty when it cannot be said.
std::string missing_file_identity(const std::wstring& path);

}  // namespace hopgate
