#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/host_map.h"

namespace hopgate {

// How a DOS-style name is found on this host. Both \ and / separate directories; a leading
// drive letter and colon names the directory that the host map gives that drive, or else the
// root of the host file system; every name along the path below it is matched without regard
// to case, an exact match first, then the first in sorted order. The map's directory itself is
// taken as it is spelt.
enum class PathUse { Open, Create };

// The host path that `dos_name` names. With PathUse::Create a last name that matches no
// existing entry keeps the spelling given. Raises BadFileName for an empty name or one that
// holds a control character or one of " * ? < > |, PathNotFound for a missing directory on
// the way, FileNotFound when opening a name that matches nothing, PathFileAccessError when
// the name is a directory alone (such as C:\).
std::string resolve_dos_path(std::string_view dos_name, PathUse use, const HostMap& map = {});

// The host path that `dos_name` names with every name spelt as given, which is the one
// resolve_dos_path gives wherever an entry of that spelling exists all along the path: a
// caller that opens or looks at it first finds such a file by one look, and resolves the name
// only when that look finds nothing. Nothing for a name that is a directory alone (C:\).
// Raises BadFileName as check_dos_name does.
std::optional<std::string> exact_dos_path(std::string_view dos_name, const HostMap& map = {});

// The host path that `dos_name` leads to as far as it exists, each name matched as
// resolve_dos_path matches it, and the rest as given from the first name that matches
// nothing; relative to the current directory for a name without a root. Looks only, never
// fails on a missing or unreadable directory. Raises BadFileName as check_dos_name does.
std::string dos_path_as_found(std::string_view dos_name, const HostMap& map = {});

// Raises BadFileName unless `dos_name` can be a file name.
void check_dos_name(std::string_view dos_name);

}  // namespace hopgate
