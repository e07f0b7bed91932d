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

std::string map_default_line(std::string_view default_map) {
  const std::string named = default_map.empty()
                                ? std::string("none on this host")
                                : "default " + std::string(default_map) + ", where there is one";
  return "             (" + named + ")\n";
}

CommandLine read_command_line(int argc, const char* const* argv, const ProgramInfo& info,
                              std::initializer_list<std::string_view> options, std::FILE* out,
                              std::FILE* err) {
  CommandLine line;
  std::string_view info_request;
  const auto refuse = [&](const std::string& what, std::string_view arg) {
    put(err, std::string(info.name) + ": " + what + "\n" + std::string(info.synopsis) + "\n");
    line.request = CommandLine::Request::UsageError;
    line.option = std::string(arg);
    line.map.reset();
    return line;
  };
  constexpr std::string_view kMap = "--map";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == kMap || arg.starts_with("--map=")) {
      std::string_view file;
      if (arg == kMap) {
        if (i + 1 < argc) file = argv[++i];
      } else {
        file = arg.substr(kMap.size() + 1);
      }
      if (file.empty()) return refuse("--map needs the name of a map file", arg);
      if (!line.map) line.map = std::string(file);
      continue;
    }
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
      return refuse("no such option: " + visible_text(arg), arg);
    }
  }
  if (!info_request.empty()) {
    std::string text;
    if (info_request == "--help") text = std::string(info.usage) + "\n";
    text += "Hopgate " + std::string(hopgate_version()) + "\n";
    put(out, text);
    line.request = CommandLine::Request::Answered;
    line.option.clear();
    line.map.reset();
    return line;
  }
  if (!line.option.empty()) line.request = CommandLine::Request::Option;
  return line;
}

bool map_refused(const CommandLine& line, const ProgramInfo& info, bool host_takes_map,
                 std::FILE* err) {
  if (!line.map || host_takes_map) return false;
  put(err, std::string(info.name) +
               ": --map is not taken here: drive letters and COM ports are this system's own\n");
  return true;
}

}  // namespace hopgate
