#pragma once

#include <string>
#include <string_view>

namespace hopgate {

// How a DOS-style name is found on this host. Both \ and / separate directories; a leading
// drive letter and colon names the root of the host file system; every name along the path
// is matched without regard to case, an exact match first, then the first in sorted order.
enum class PathUse { Open, Create };

// The host path that `dos_name` names. With PathUse::Create a last name that matches no
// existing entry keeps the spelling given. Raises BadFileName for an empty name or one that
// holds a control character or one of " * ? < > |, PathNotFound for a missing directory on
// the way, FileNotFound when opening a name that matches nothing, PathFileAccessError when
// the name is a directory alone (such as C:\).
std::string resolve_dos_path(std::string_view dos_name, PathUse use);

// Raises BadFileName unless `dos_name` can be a file name.
void check_dos_name(std::string_view dos_name);

}  // namespace hopgate
