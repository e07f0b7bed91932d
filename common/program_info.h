#pragma once

#include <cstdio>
#include <string_view>

namespace hopgate {

// The package version, as --version shows it.
std::string_view hopgate_version();

// The programs take no arguments, but a sysop who asks with --help or --version gets a short
// usage text and the version on `out` instead of a run. Gives true when that was asked for
// and answered (the program then ends with status 0); any other argument is ignored.
bool answer_info_request(int argc, const char* const* argv, std::string_view usage, std::FILE* out);

}  // namespace hopgate
