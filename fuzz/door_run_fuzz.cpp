// A whole door run up to the drop file (host map, setup, PCBOARD.DAT, PCBOARD.SYS, caller
// identity, banner, BOARDID.CFG, DORINFO1.DEF) over arbitrary files held in memory, with an
// in-memory serial port: no fuzzed path or designation reaches a file or device of the
// machine. Only IoError is caught, so any other exception is a finding. What must hold: each
// failure is the one the failing step can give; a host map that does not read ends the run at
// its first step, before any file is opened, in a failure line that names the map; the files
// are opened in the run's order, one at a time, and nothing after a failure; PCBOARD.SYS gives
// exactly its first 128 bytes; the caller gets exactly the banner; DORINFO1.DEF is either the
// earlier one, untouched, or exactly twelve CR LF lines with no line end inside a line.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "common/pcboard_dat.h"
#include "common/seq_file.h"
#include "common/setup_files.h"
#include "door/caller_banner.h"
#include "door/caller_record.h"
#include "door/drop_file.h"
#include "door/failure_line.h"
#include "door/line_safe.h"
#include "fuzz/door_run_input.h"
#include "fuzz/fuzz_check.h"
#include "host/host_map_file.h"
#include "host/io_failure.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_reporting.h"
#include "tests/support/memory_file_operations.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/memory_serial_ports.h"

namespace {

using hopgate::IoFailure;

constexpr const char* kSetupName = "HOPGAT.DAT";
constexpr const char* kPcbDatName = "C:\\PCB\\PCBOARD.DAT";
constexpr const char* kPcbSysName = "C:\\PCB\\PCBOARD.SYS";
constexpr const char* kEarlierDropFile = "an earlier run's drop file\r\n";
constexpr const char* kMapName = "/etc/hopgate/hopgate.map";

// Whether a text file has a line longer than the line reader holds.
bool has_line_past_bound(const std::string& text) {
  std::size_t run = 0;
  for (char c : text) {
    run = c == '\r' || c == '\n' ? 0 : run + 1;
    if (run > hopgate::kLongestLine) return true;
  }
  return false;
}

// One open of a file: "read NAME" or "replace NAME", and the bytes read from
// it.
struct Open {
  std::string what;
  std::size_t taken = 0;
};

// The memory files, with every open recorded, the bytes read counted and no
// second file opened while one is open.
class CountingFiles : public hopgate::FileSystem, public hopgate::FileOperations {
 public:
  explicit CountingFiles(hopgate::testing::MemoryFileSystem& inner)
      : inner_(inner), operations_(inner) {}
  std::deque<Open> opens;  // a deque: the sources keep pointers to their entries

  std::unique_ptr<hopgate::ByteSource> open_read(std::string_view name) override {
    FUZZ_CHECK(live_ == 0, "at most one file open at a time");
    opens.push_back({"read " + std::string(name)});
    return std::make_unique<Source>(inner_.open_read(name), &opens.back().taken, &live_);
  }
  std::unique_ptr<hopgate::ByteSink> create(std::string_view name) override {
    FUZZ_CHECK(live_ == 0, "at most one file open at a time");
    opens.push_back({"create " + std::string(name)});
    return std::make_unique<Sink>(inner_.create(name), &live_);
  }
  std::unique_ptr<hopgate::FileReplacement> replace(std::string_view name) override {
    FUZZ_CHECK(live_ == 0, "at most one file open at a time");
    opens.push_back({"replace " + std::string(name)});
    return std::make_unique<Replacement>(operations_.replace(name), &live_);
  }
  void remove(std::string_view name) override {
    opens.push_back({"remove " + std::string(name)});
    operations_.remove(name);
  }
  std::unique_ptr<hopgate::PinnedFile> pin(std::string_view name) override {
    opens.push_back({"pin " + std::string(name)});
    return operations_.pin(name);
  }
  void leave_mark(std::string_view name, std::string_view bytes) override {
    opens.push_back({"mark " + std::string(name)});
    operations_.leave_mark(name, bytes);
  }
  std::unique_ptr<hopgate::KeptFile> keep(std::string_view name) override {
    opens.push_back({"keep " + std::string(name)});
    return operations_.keep(name);
  }

 private:
  class Source : public hopgate::ByteSource {
   public:
    Source(std::unique_ptr<hopgate::ByteSource> inner, std::size_t* taken, int* live)
        : inner_(std::move(inner)), taken_(taken), live_(live) {
      ++*live_;
    }
    ~Source() override { --*live_; }
    std::size_t read(char* buffer, std::size_t size) override {
      const std::size_t count = inner_->read(buffer, size);
      *taken_ += count;
      return count;
    }

   private:
    std::unique_ptr<hopgate::ByteSource> inner_;
    std::size_t* taken_;
    int* live_;
  };
  class Sink : public hopgate::ByteSink {
   public:
    Sink(std::unique_ptr<hopgate::ByteSink> inner, int* live)
        : inner_(std::move(inner)), live_(live) {
      ++*live_;
    }
    ~Sink() override { --*live_; }
    void write(std::string_view bytes) override { inner_->write(bytes); }
    void close() override { inner_->close(); }

   private:
    std::unique_ptr<hopgate::ByteSink> inner_;
    int* live_;
  };

  class Replacement : public hopgate::FileReplacement {
   public:
    Replacement(std::unique_ptr<hopgate::FileReplacement> inner, int* live)
        : inner_(std::move(inner)), live_(live) {
      ++*live_;
    }
    ~Replacement() override { --*live_; }
    void append_file(std::string_view name) override { inner_->append_file(name); }
    void append_pinned(hopgate::PinnedFile& source) override { inner_->append_pinned(source); }
    void write(std::string_view bytes) override { inner_->write(bytes); }
    void commit() override { inner_->commit(); }
    void make_durable() override { inner_->make_durable(); }

   private:
    std::unique_ptr<hopgate::FileReplacement> inner_;
    int* live_;
  };

  hopgate::testing::MemoryFileSystem& inner_;
  hopgate::testing::MemoryFileOperations operations_;
  int live_ = 0;
};

bool is_failure_code(IoFailure failure) {
  switch (failure) {
    case IoFailure::IllegalFunctionCall:
    case IoFailure::InternalError:
    case IoFailure::FileNotFound:
    case IoFailure::DeviceIoError:
    case IoFailure::DiskFull:
    case IoFailure::InputPastEnd:
    case IoFailure::BadRecordNumber:
    case IoFailure::BadFileName:
    case IoFailure::TooManyFiles:
    case IoFailure::DeviceUnavailable:
    case IoFailure::PermissionDenied:
    case IoFailure::DiskMediaError:
    case IoFailure::PathFileAccessError:
    case IoFailure::PathNotFound:
      return true;
  }
  return false;
}

std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  FUZZ_CHECK(start == text.size(), "the drop file ends with its last CR LF");
  return lines;
}

std::string expected_banner() {
  std::string sent = hopgate::version_line(6) + "\r\n";
  for (int i = 0; i < 6; ++i) sent += " \r\n";
  return sent + "Door Now Loading!\r\n";
}

void check_drop_file(const std::string& text, const hopgate::BoardIdentity& board,
                     const hopgate::CallerIdentity& caller) {
  const std::vector<std::string> lines = crlf_lines(text);
  FUZZ_CHECK(lines.size() == 12, "DORINFO1.DEF has exactly twelve lines");
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos, "no line end inside a line");
  }
  FUZZ_CHECK(lines[0] == board.board_name, "line 1: board name");
  FUZZ_CHECK(lines[1] == board.sysop_first_name && lines[2] == board.sysop_last_name,
             "lines 2 and 3: the sysop");
  FUZZ_CHECK(lines[3] == (caller.baud_text == "0" ? "COM0" : board.com_port), "line 4: port");
  FUZZ_CHECK(lines[4] == hopgate::line_safe(caller.baud_text) + " BAUD,N,8,1", "line 5: baud");
  FUZZ_CHECK(lines[5] == "0" && lines[8] == "Unused, Line" && lines[10] == "20",
             "lines 6, 9 and 11 are fixed");
  FUZZ_CHECK(lines[6] == hopgate::line_safe(caller.first_name) &&
                 lines[7] == hopgate::line_safe(caller.last_name),
             "lines 7 and 8: the caller's names");
  const char* graphics = caller.graphics_letter == "Y"   ? "1"
                         : caller.graphics_letter == "N" ? "0"
                                                         : "";
  FUZZ_CHECK(lines[9] == graphics, "line 10: graphics");
  FUZZ_CHECK(lines[11] == hopgate::format_number(caller.minutes_left), "line 12: minutes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = hopgate::fuzzing::split_door_files(
      std::string_view(reinterpret_cast<const char*>(data), size));
  hopgate::testing::MemoryFileSystem memory;
  const char* names[] = {kSetupName, kPcbDatName, kPcbSysName, hopgate::kBoardIdentityName};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (parts[i]) memory.files[names[i]] = *parts[i];
  }
  // The host map as main reads it before the run: a map that does not read is
  // kept for the run's first step to raise.
  hopgate::HostMapReading host_map;
  host_map.file = kMapName;
  if (parts[4]) {
    try {
      host_map.map = hopgate::parse_host_map(*parts[4], kMapName);
    } catch (...) {
      host_map.failure = std::current_exception();
    }
  }
  memory.files[hopgate::kDropFileName] = kEarlierDropFile;
  const auto before = memory.files;
  CountingFiles files(memory);
  hopgate::testing::RecordingScreen screen;
  hopgate::testing::MemorySerialPorts ports;

  // The run's steps as the door takes them; `step` is the one under way.
  int step = 1;
  std::optional<IoFailure> failure;
  hopgate::DoorSetup setup;
  hopgate::PcbDatItems items;
  hopgate::CallerIdentity caller;
  std::vector<std::string> expected_opens;
  try {
    if (host_map.failure) std::rethrow_exception(host_map.failure);
    FUZZ_CHECK(!parts[4] || host_map.map.file == kMapName, "a map that reads knows its file");
    step = 2;
    expected_opens.push_back("read HOPGAT.DAT");
    setup = hopgate::read_door_setup(files);
    step = 3;
    expected_opens.push_back("read " + setup.pcboard_dat_path);
    items = hopgate::read_pcboard_dat(files, setup.pcboard_dat_path, hopgate::kDoorLastItem);
    step = 4;
    expected_opens.push_back("read " + setup.pcboard_sys_path);
    const hopgate::CallerRecord record = hopgate::read_caller_record(files, setup.pcboard_sys_path);
    caller = hopgate::derive_caller_identity(record);
    step = 6;
    hopgate::send_caller_banner(screen, ports, setup, items);
    step = 7;
    expected_opens.push_back("read BOARDID.CFG");
    expected_opens.push_back("replace DORINFO1.DEF");
    hopgate::write_drop_file(files, files, caller);
    step = 9;
  } catch (const hopgate::IoError& error) {
    failure = error.failure();
    if (step == 1) {
      FUZZ_CHECK(dynamic_cast<const hopgate::HostMapFault*>(&error) != nullptr,
                 "the host map's step fails only for a map that does not read");
      hopgate::testing::TableHostNames host_names;
      const std::string line =
          hopgate::failure_line(error, hopgate::host_map_step(host_map), host_names);
      FUZZ_CHECK(line.find(kMapName) != std::string::npos &&
                     line.find("reading the host map") != std::string::npos,
                 "the failure line names the map and its step");
    }
  }

  // The failure is a code of the file layer, and the one that the failing step
  // can give.
  if (failure) {
    FUZZ_CHECK(is_failure_code(*failure), "every failure is one IoFailure code");
    const auto present = [&](const std::string& name) { return before.count(name) > 0; };
    // A line past the reader's bound in a text file is a bad record.
    const auto too_long = [&](const std::string& name) {
      return *failure == IoFailure::BadRecordNumber && present(name) &&
             has_line_past_bound(before.at(name));
    };
    switch (step) {
      case 1:
        FUZZ_CHECK(*failure == IoFailure::BadRecordNumber, "a map that does not read");
        break;
      case 2:
      case 3:
      case 4: {
        const std::string name = step == 2   ? kSetupName
                                 : step == 3 ? setup.pcboard_dat_path
                                             : setup.pcboard_sys_path;
        FUZZ_CHECK(
            (step != 4 && too_long(name)) ||
                *failure == (present(name) ? IoFailure::InputPastEnd : IoFailure::FileNotFound),
            "a missing file is FileNotFound, a short one InputPastEnd, "
            "one with a line "
            "past the bound a bad record");
        if (step == 4) {
          FUZZ_CHECK(!present(name) || before.at(name).size() < hopgate::kCallerRecordSize,
                     "only a short caller record fails");
        }
        break;
      }
      case 6:
        FUZZ_CHECK(
            *failure == IoFailure::DeviceUnavailable || *failure == IoFailure::IllegalFunctionCall,
            "a settings text the serial layer does not take");
        FUZZ_CHECK(ports.log.empty(), "no port opened on a bad settings text");
        break;
      default:
        FUZZ_CHECK(step == 7, "only steps 1, 2, 3, 4, 6 and 7 can fail with these files");
        FUZZ_CHECK(too_long(hopgate::kBoardIdentityName) ||
                       *failure == (present(hopgate::kBoardIdentityName) ? IoFailure::InputPastEnd
                                                                         : IoFailure::FileNotFound),
                   "BOARDID.CFG missing, short, or with a line past the bound");
        expected_opens.pop_back();  // DORINFO1.DEF is never opened then
        break;
    }
  }

  // Files opened in the run's order, nothing after a failure; PCBOARD.SYS read
  // for exactly its first 128 bytes (all of a shorter one).
  FUZZ_CHECK(files.opens.size() == expected_opens.size(), "the files of the steps reached");
  for (std::size_t i = 0; i < expected_opens.size(); ++i) {
    FUZZ_CHECK(files.opens[i].what == expected_opens[i], "the files in the run's order");
  }
  if (step > 4 || (step == 4 && failure == IoFailure::InputPastEnd)) {
    const std::size_t record_size = before.at(setup.pcboard_sys_path).size();
    FUZZ_CHECK(files.opens[2].taken == std::min(record_size, hopgate::kCallerRecordSize),
               "nothing is read past the caller record");
  }

  // The caller gets the whole banner once the banner step is passed, and
  // nothing before.
  if (step >= 7) {
    FUZZ_CHECK(ports.sent == expected_banner(), "the caller receives exactly the banner");
    FUZZ_CHECK(ports.log.front() == "open" && ports.log.back() == "close",
               "the port is open only within the banner step");
    const std::string settings = hopgate::port_settings_text(setup, items);
    FUZZ_CHECK(settings == items.serial_device + setup.baud_rate + ",N,8,1,RS,CD,DS,LF",
               "the settings text: item 52, the setup's speed, the fixed settings");
    FUZZ_CHECK(ports.opened.size() == 1 &&
                   settings.starts_with(ports.opened[0].designation + ":") &&
                   ports.opened[0].speed > 0,
               "one port opened, the one the settings text names");
  } else {
    FUZZ_CHECK(ports.sent.empty(), "nothing sent before the banner step");
  }

  // DORINFO1.DEF: the earlier one untouched until the drop file step, then
  // exactly twelve lines; no other file changes.
  auto after = memory.files;
  const std::string drop_file = after[hopgate::kDropFileName];
  if (step == 9) {
    check_drop_file(drop_file, hopgate::read_board_identity(memory), caller);
  } else {
    FUZZ_CHECK(drop_file == kEarlierDropFile, "an earlier DORINFO1.DEF stays on a failure");
  }
  after[hopgate::kDropFileName] = kEarlierDropFile;
  FUZZ_CHECK(after == before, "the run writes no file but DORINFO1.DEF");
  return 0;
}
