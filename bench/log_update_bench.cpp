// How long a logging run's log update takes on logs of 1, 10 and 100 MB, set against copying
// the log twice with cp on the same disk. Run: build/bench/log_update_bench [DIRECTORY]
// (default: the current directory; the logs are made in a new directory inside it).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "door/command_interpreter.h"
#include "door/usage_log.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/file_operations.h"
#include "host/file_system.h"

namespace {

using Clock = std::chrono::steady_clock;

double median_ms(int runs, const std::function<void()>& prepare,
                 const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void write_log(const std::string& path, std::size_t size) {
  std::string block(1 << 20, '\0');
  unsigned state = 1;
  for (char& c : block) {
    state = state * 1103515245U + 12345U;
    c = static_cast<char>(state >> 16);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::size_t done = 0; done < size; done += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
  }
}

void shell(const char* command) {
  if (std::system(command) != 0) {
    std::fprintf(stderr, "failed: %s\n", command);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::current_path();
  std::string pattern = (base / "hopgate-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = pattern;
  fs::current_path(work);

  auto files = hopgate::make_host_file_system();
  auto operations = hopgate::make_host_file_operations();
  auto screen = hopgate::make_host_screen();
  auto clock = hopgate::make_host_clock();
  hopgate::BuiltinCommands commands(*operations, *screen);
  const hopgate::DoorSetup setup{"PCBOARD.SYS", "PCBOARD.DAT", "2400", "HOPGAT.LOG", "Y", {}};
  const hopgate::CallerIdentity caller{"JOHN", "smith", "2400 ", "Y", 45};

  std::printf("log update of a logging run against cp twice, in %s (median, ms)\n", work.c_str());
  // cp twice: the two copies alone, their removal not timed. With sync and rm: the same work
  // as the log update, whose copies are flushed to the disk and which ends by freeing the
  // keep file and the replaced log.
  std::printf("%6s %11s %9s %16s %7s %7s\n", "log MB", "log update", "cp twice", "cp+sync+rm twice",
              "ratio", "ratio2");
  for (std::size_t megabytes : {1, 10, 100}) {
    write_log("HOPGAT.LOG", megabytes << 20);
    const int runs = megabytes == 100 ? 5 : 11;
    auto nothing = [] {};
    auto clean_copies = [] { shell("rm -f a.copy b.copy"); };
    // One untimed run first, so that every figure starts from a log in the page cache.
    hopgate::write_usage_log(*files, commands, *clock, setup, caller);
    const double update = median_ms(
        runs, nothing, [&] { hopgate::write_usage_log(*files, commands, *clock, setup, caller); });
    const double copies =
        median_ms(runs, clean_copies, [] { shell("cp HOPGAT.LOG a.copy && cp a.copy b.copy"); });
    const double synced = median_ms(runs, clean_copies, [] {
      shell(
          "cp HOPGAT.LOG a.copy && sync a.copy && cp a.copy b.copy && sync b.copy && "
          "rm a.copy b.copy");
    });
    std::printf("%6zu %11.1f %9.1f %16.1f %7.2f %7.2f\n", megabytes, update, copies, synced,
                update / copies, update / synced);
    std::fflush(stdout);
  }
  fs::current_path(base);
  fs::remove_all(work);
  return 0;
}
