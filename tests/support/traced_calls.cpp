#include "tests/support/traced_calls.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace hopgate::testing {
namespace {

std::optional<std::string> strace_path() {
  const char* search = std::getenv("PATH");
  std::stringstream directories(search != nullptr ? search : "/usr/bin:/bin");
  for (std::string directory; std::getline(directories, directory, ':');) {
    const std::string candidate = directory + "/strace";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TracedRun> trace_disk_calls(const std::string& path, const std::string& cwd,
                                          std::string_view input,
                                          std::vector<std::pair<std::string, std::string>> places) {
  const std::optional<std::string> strace = strace_path();
  if (!strace) return std::nullopt;
  TempDir scratch;
  const std::string trace = scratch / "trace";
  // LeakSanitizer cannot look at a traced process: a sanitizer build runs without it here.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options =
      "ASAN_OPTIONS=" + (asan != nullptr ? std::string(asan) + ":" : std::string()) +
      "detect_leaks=0";
  const ProgramResult result =
      run_program(*strace, cwd, input,
                  {"-y", "-E", asan_options, "-e",
                   "trace=fsync,fdatasync,rename,renameat,renameat2,close", "-o", trace, path});
  TracedRun run{result.exit_status, result.out + result.err, {}};
  std::sort(places.begin(), places.end(),
            [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  const auto label = [&](std::string text) {
    text = std::regex_replace(text, std::regex("\\.hopgate-[0-9a-f]{8}-[0-9a-f]{8}\\.tmp"), "TMP");
    for (const auto& [place, name] : places) {
      for (std::size_t at = text.find(place); at != std::string::npos; at = text.find(place, at)) {
        text.replace(at, place.size(), name);
      }
    }
    return text;
  };
  const std::regex flush("^f(data)?sync\\(\\d+<([^>]*)>\\)\\s*= 0");
  const std::regex rename(
      "^rename(at2?)?\\(.*?, (\\d+<([^>]*)>, )?\"([^\"]*)\"(, \\w+)?\\)\\s*= 0");
  const std::regex close("^close\\(\\d+<(.*?)>(\\(deleted\\))?\\)\\s*= 0");
  std::stringstream lines(read_host_file(trace));
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, flush)) {
      run.calls.push_back("flush " + label(match[2]));
    } else if (std::regex_search(line, match, rename)) {
      const std::string directory = match[3].matched ? match[3].str() + "/" : "";
      run.calls.push_back("rename " + label(directory + match[4].str()));
    } else if (std::regex_search(line, match, close)) {
      const std::string closed = match[1];
      if (match[2].matched) {
        run.calls.push_back("release " + label(closed));
      } else if (closed.ends_with("/hoplog.lck")) {
        run.calls.push_back("unlock " + label(closed));
      }
    }
  }
  return run;
}

}  // namespace hopgate::testing
