#include "door/log_name_check.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "door/command_interpreter.h"
#include "door/crash_report.h"
#include "door/drop_file.h"
#include "door/log_files.h"

namespace hopgate {
namespace {

std::string_view kind_reason(FileKind kind) {
  switch (kind) {
    case FileKind::Directory:
      return "a directory, not a regular file";
    case FileKind::Device:
      return "a device, not a regular file";
    case FileKind::Fifo:
      return "a FIFO, not a regular file";
    case FileKind::Socket:
      return "a socket, not a regular file";
    case FileKind::BrokenLink:
      return "a link that leads to no file";
    case FileKind::UntrustedLink:
      return "a link that another user made, not followed";
    case FileKind::Other:
      return "not a regular file";
    case FileKind::Missing:
    case FileKind::Regular:
      break;
  }
  return {};
}

// The directory part of a DOS-style name, with its last separator: "" for a plain name.
std::string_view directory_of(std::string_view name) {
  const std::size_t last = name.find_last_of("\\/");
  if (last != std::string_view::npos) return name.substr(0, last + 1);
  if (name.size() >= 2 && name[1] == ':') return name.substr(0, 2);
  return {};
}

// How often the check looks again at a log that other runs replaced while it looked.
constexpr int kLooksAtAReplacedLog = 10;

void refuse_other_kinds(const std::string& name, const FileFacts& facts) {
  if (facts.kind == FileKind::Missing || facts.kind == FileKind::Regular) return;
  std::string reason(kind_reason(facts.kind));
  if (facts.kind == FileKind::UntrustedLink && !facts.untrusted_link.empty()) {
    reason += ": " + facts.untrusted_link;
  }
  throw LogNameRefused(IoFailure::PathFileAccessError, name, reason);
}

// The files that a door directory holds: a log that leads to one of these, in any directory,
// would put its entry in front of another node's setup or drop file.
constexpr std::array<std::string_view, 6> kBoardFileNames{kDoorSetupName, kBoardIdentityName,
                                                          "PCBOARD.SYS",  "PCBOARD.DAT",
                                                          kDropFileName,  kCrashReportName};

bool same_name_any_case(std::string_view a, std::string_view b) {
  const auto upper = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return upper(x) == upper(y); });
}

// Refuses a log whose file, after every link, has the name of a file of a door directory.
void refuse_board_file(const std::string& name, const FileFacts& facts) {
  for (const std::string_view board_file : kBoardFileNames) {
    if (same_name_any_case(facts.final_name, board_file)) {
      throw LogNameRefused(IoFailure::PathFileAccessError, name,
                           "a door directory's file " + std::string(board_file));
    }
  }
}

// The label of the door's own file that has `identity`, or nothing when none has.
std::optional<std::string> own_file_matching(FileInspector& files, const DoorSetup& setup,
                                             const std::string& identity) {
  if (identity.empty()) return std::nullopt;
  const std::string lock_file = std::string(directory_of(setup.log_file_name)) + kLogLockFileName;
  // Each name, and the label it is told by.
  const std::vector<std::pair<std::string, std::string>> own_files{
      {kDoorSetupName, kDoorSetupName},        {kBoardIdentityName, kBoardIdentityName},
      {kDropFileName, kDropFileName},          {kCrashReportName, kCrashReportName},
      {kLogKeepFileName, kLogKeepFileName},    {kLogEntryFileName, kLogEntryFileName},
      {lock_file, kLogLockFileName},           {setup.pcboard_sys_path, "PCBOARD.SYS"},
      {setup.pcboard_dat_path, "PCBOARD.DAT"}, {kSaveMarkName, kSaveMarkName},
  };
  for (const auto& [own_name, label] : own_files) {
    try {
      if (files.inspect(own_name).identity == identity) return label;
    } catch (const IoError&) {
      // A name that cannot be looked at cannot be the log's either.
    }
  }
  return std::nullopt;
}

}  // namespace

LogNameRefused::LogNameRefused(IoFailure failure, std::string log_name, std::string reason)
    : IoError(failure, std::move(log_name)), reason_(std::move(reason)) {
  message_ = std::string(IoError::what()) + ": " + reason_;
}

void check_log_name(FileInspector& files, const DoorSetup& setup) {
  const std::string& name = setup.log_file_name;
  constexpr std::string_view kNotCarried = ", which the log's command lines cannot carry";
  if (name.empty()) throw LogNameRefused(IoFailure::BadFileName, name, "no log file name");
  if (name.find(' ') != std::string::npos) {
    throw LogNameRefused(IoFailure::BadFileName, name, "a blank" + std::string(kNotCarried));
  }
  if (name.find('+') != std::string::npos) {
    throw LogNameRefused(IoFailure::BadFileName, name, "a +" + std::string(kNotCarried));
  }

  // Other nodes replace the log and DORINFO1.DEF by rename while this looks, and the file
  // number of a file just replaced can come back at once as that of a new one. A match
  // counts only when the log is still the file it was after the look that matched; when it
  // was replaced in between, the looks start again.
  const std::string log_name = command_file_name(name);  // as the commands name it
  for (int attempt = 0;; ++attempt) {
    const FileFacts log = files.inspect(log_name);
    refuse_other_kinds(name, log);
    const std::optional<std::string> matched = own_file_matching(files, setup, log.identity);
    if (!matched) {
      refuse_board_file(name, log);
      return;
    }
    if (attempt < kLooksAtAReplacedLog && files.inspect(log_name).identity != log.identity) {
      continue;
    }
    throw LogNameRefused(IoFailure::PathFileAccessError, name, "the door's own file " + *matched);
  }
}

void check_pinned_log(FileInspector& files, const DoorSetup& setup, const FileFacts& log) {
  refuse_other_kinds(setup.log_file_name, log);
  // Under the log's lock no other run replaces the log, so its identity stays its own.
  if (const std::optional<std::string> matched = own_file_matching(files, setup, log.identity)) {
    throw LogNameRefused(IoFailure::PathFileAccessError, setup.log_file_name,
                         "the door's own file " + *matched);
  }
  refuse_board_file(setup.log_file_name, log);
}

}  // namespace hopgate
