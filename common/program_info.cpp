#include "common/program_info.h"

#include <algorithm>

#include "common/visible_text.h"

namespace hopgate {
namespace {

void put(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

std::string_view hopgate_version() { return HOPGATE_VERSION; }

CommandLine read_command_line(int argc, const char* const* argv, const ProgramInfo& info,
                              std::initializer_list<std::string_view> options, std::FILE* out,
                              std::FILE* err) {
  CommandLine line;
  std::string_view info_request;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // "/?" is help as DOS programs have it; a sysop types it by habit.
    if (arg == "/?") {
      if (info_request.empty()) info_request = "--help";
      continue;
    }
    if (!arg.starts_with("-")) continue;
    if (arg == "--help" || arg == "--version") {
      if (info_request.empty()) info_request = arg;
    } else if (std::find(options.begin(), options.end(), arg) != options.end()) {
      if (line.option.empty()) line.option = std::string(arg);
    } else {
      put(err, std::string(info.name) + ": no such option: " + visible_text(arg) + "\n" +
                   std::string(info.synopsis) + "\n");
      line.request = CommandLine::Request::UsageError;
      line.option = std::string(arg);
      return line;
    }
  }
  if (!info_request.empty()) {
    std::string text;
    if (info_request == "--help") text = std::string(info.usage) + "\n";
    text += "Hopgate " + std::string(hopgate_version()) + "\n";
    put(out, text);
    line.request = CommandLine::Request::Answered;
    line.option.clear();
    return line;
  }
  if (!line.option.empty()) line.request = CommandLine::Request::Option;
  return line;
}

}  // namespace hopgate
