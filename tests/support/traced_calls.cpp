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

// Puts the labels of `places`, longest host path first, in `text`, and TMP for a
// replacement's temporary name.
std::string labelled(std::string text,
                     const std::vector<std::pair<std::string, std::string>>& places) {
  text = std::regex_replace(text, std::regex("\\.hopgate-[0-9a-f]{8}-[0-9a-f]{8}\\.tmp"), "TMP");
  for (const auto& [place, name] : places) {
    for (std::size_t at = text.find(place); at != std::string::npos; at = text.find(place, at)) {
      text.replace(at, place.size(), name);
    }
  }
  return text;
}

void sort_longest_first(std::vector<std::pair<std::string, std::string>>& places) {
  std::sort(places.begin(), places.end(),
            [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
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
  sort_longest_first(places);
  const auto label = [&](const std::string& text) { return labelled(text, places); };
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

std::optional<TracedRun> trace_file_calls(const std::string& path, const std::string& cwd,
                                          const std::vector<std::string>& args,
                                          std::vector<std::pair<std::string, std::string>> places) {
  const std::optional<std::string> strace = strace_path();
  if (!strace) return std::nullopt;
  TempDir scratch;
  const std::string trace = scratch / "trace";
  std::vector<std::string> strace_args = {
      "-y", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e", "trace=%file,getdents64", "-o", trace, path};
  strace_args.insert(strace_args.end(), args.begin(), args.end());
  const ProgramResult result = run_program(*strace, cwd, {}, strace_args);
  TracedRun run{result.exit_status, result.out + result.err, {}};
  sort_longest_first(places);
  // CALL(ARGUMENTS) = RESULT, where a descriptor shows as N<PATH> (AT_FDCWD<PATH> too).
  const std::regex call("^(\\w+)\\((.*)\\)\\s+= (-?\\d+)( (E\\w+))?");
  // The first name an argument list holds, with the directory of the descriptor before it.
  const std::regex named("^(?:(?:\\d+|AT_FDCWD)<([^>]*)>, )?\"([^\"]*)\"");
  const std::regex any_name("(?:(?:\\d+|AT_FDCWD)<([^>]*)>, )?\"([^\"]*)\"");
  const std::regex scanned("^\\d+<([^>]*)>");
  std::stringstream lines(read_host_file(trace));
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, call)) continue;
    const std::string name = match[1];
    const std::string arguments = match[2];
    const std::string failure = match[5].matched ? " " + match[5].str() : "";
    std::smatch argument;
    if (name == "getdents64") {
      if (std::regex_search(arguments, argument, scanned) && match[3] != "0") {
        run.calls.push_back("scan " + labelled(argument[1], places));
      }
      continue;
    }
    if (name == "execve" || !std::regex_search(arguments, argument, named)) continue;
    std::string file = argument[2];
    if (file.empty() || file == "/proc/self/exe") continue;
    if (!file.starts_with('/') && argument[1].matched) {
      file = file == "." ? argument[1].str() : argument[1].str() + "/" + file;
    }
    if (name.starts_with("rename")) {
      // The new name: the last one given, after its directory's descriptor.
      std::smatch last;
      for (auto it = std::sregex_iterator(arguments.begin(), arguments.end(), any_name);
           it != std::sregex_iterator(); ++it) {
        last = *it;
      }
      file = last[1].matched ? last[1].str() + "/" + last[2].str() : last[2].str();
    }
    run.calls.push_back(name + " " + labelled(file, places) + failure);
  }
  return run;
}

}  // namespace hopgate::testing
