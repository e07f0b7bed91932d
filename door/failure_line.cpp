#include "door/failure_line.h"

#include "common/seq_file.h"
#include "common/visible_text.h"
#include "door/caller_record.h"
#include "door/drop_file.h"
#include "door/log_name_check.h"
#include "host/io_failure.h"
#include "host/port_error.h"

namespace hopgate {
namespace {

constexpr std::string_view kPrefix = "hopgat: ";
constexpr int kSetupItems = 5;
constexpr int kBoardIdentityItems = 4;
constexpr std::size_t kMaxSpeedDigits = 9;  // as the port settings text is read

// A name or value of the setup or the host, its edge blanks seen.
std::string shown(std::string_view text) { return shown_value(text); }

std::string file_subject(std::string_view name, HostNames& names) {
  std::string subject = shown(name);
  // A name that is already the host path is not shown twice.
  const std::optional<std::string> path = names.file_path(name);
  if (path && *path != name) subject += " (" + shown(*path) + ")";
  return subject;
}

std::string speed_subject(const DoorStep& step) {
  const std::string speed = "speed " + shown(step.speed) + " on line 3 of HOPGAT.DAT";
  if (speed_from_text(step.speed) == 0) return speed + " is not a number of bits per second";
  return speed + " is not one the serial line can take";
}

std::string designation_fault(std::string_view designation) {
  const std::string what = "port designation " + shown(designation) + " in item 52 of PCBOARD.DAT ";
  const std::size_t colon = designation.find(':');
  if (colon == std::string_view::npos) return what + "does not end in its colon";
  if (colon == 0) return what + "names no port before its colon";
  return what + "holds more after its colon";
}

std::string port_subject(const DoorStep& step, HostNames& names) {
  const std::string_view designation = step.designation;
  const std::optional<std::string> device =
      names.device_path(designation.substr(0, designation.find(':')));
  if (!device) {
    return "port designation " + shown(designation) +
           " in item 52 of PCBOARD.DAT names no serial port of this host";
  }
  return shown(designation) + " (" + shown(*device) + ")";
}

std::string subject_of_failure(const IoError& error, const DoorStep& step, HostNames& names) {
  switch (step.kind) {
    case DoorStep::Kind::File:
      return file_subject(error.subject().empty() ? step.file : error.subject(), names);
    case DoorStep::Kind::Speed:
      return speed_subject(step);
    case DoorStep::Kind::SerialPort:
      // The settings text is made of the designation and the speed; when it cannot be read,
      // the one of them that is wrong is named.
      if (!designation_well_formed(step.designation)) return designation_fault(step.designation);
      if (error.failure() == IoFailure::IllegalFunctionCall) return speed_subject(step);
      return port_subject(step, names);
  }
  return {};
}

DoorStep file_step(std::string file, std::string doing, std::string short_input = {}) {
  DoorStep step;
  step.kind = DoorStep::Kind::File;
  step.file = std::move(file);
  step.doing = std::move(doing);
  step.short_input = std::move(short_input);
  return step;
}

}  // namespace

DoorStep host_map_step(const HostMapReading& reading) {
  return file_step(reading.file,
                   reading.named ? "reading the host map named by --map" : "reading the host map");
}

DoorStep door_setup_step() {
  return file_step(kDoorSetupName, "reading the door's setup in the door directory",
                   "it holds fewer than the " + std::to_string(kSetupItems) + " items read");
}

DoorStep pcboard_dat_step(const DoorSetup& setup) {
  return file_step(setup.pcboard_dat_path, "reading PCBOARD.DAT named on line 2 of HOPGAT.DAT",
                   "it holds fewer than the " + std::to_string(kDoorLastItem) + " items read");
}

DoorStep caller_record_step(const DoorSetup& setup) {
  return file_step(
      setup.pcboard_sys_path, "reading PCBOARD.SYS named on line 1 of HOPGAT.DAT",
      "it is shorter than the " + std::to_string(kCallerRecordSize) + " bytes of a caller record");
}

DoorStep port_speed_step(const DoorSetup& setup) {
  DoorStep step;
  step.kind = DoorStep::Kind::Speed;
  step.speed = setup.baud_rate;
  step.doing = "setting the speed of the serial port";
  return step;
}

DoorStep caller_banner_step(const DoorSetup& setup, const PcbDatItems& items) {
  DoorStep step;
  step.kind = DoorStep::Kind::SerialPort;
  step.designation = items.serial_device;
  step.speed = setup.baud_rate;
  step.doing = "greeting the caller over the serial port named in item 52 of PCBOARD.DAT";
  return step;
}

DoorStep board_identity_step() {
  return file_step(
      kBoardIdentityName, "reading the board's names in the door directory",
      "it holds fewer than the " + std::to_string(kBoardIdentityItems) + " items read");
}

DoorStep drop_file_step() {
  return file_step(kDropFileName, "writing the drop file in the door directory");
}

DoorStep usage_log_step(const DoorSetup& setup) {
  return file_step(setup.log_file_name,
                   "adding the caller to the usage log named on line 4 of HOPGAT.DAT");
}

DoorStep log_command_step(std::string_view command_line) {
  const std::size_t last_word = command_line.rfind(' ') + 1;  // npos + 1 is 0
  return file_step(std::string(command_line.substr(last_word)),
                   "running the usage log's command " + visible_text(command_line));
}

DoorStep crash_report_step() {
  return file_step("HOPGAT.ERR", "writing the crash report in the door directory");
}

DoorStep save_mark_step() {
  return file_step(kSaveMarkName, "looking for the mark of a save by hopinst that did not end");
}

std::string failure_line(const IoError& error, const DoorStep& step, HostNames& names) {
  std::string line(kPrefix);
  line += std::string(failure_name(error.failure())) + " (" +
          std::to_string(failure_code(error.failure())) + "): ";
  line += subject_of_failure(error, step, names) + ", " + step.doing;
  if (error.failure() == IoFailure::InputPastEnd && !step.short_input.empty()) {
    line += ": " + step.short_input;
  }
  // A line too long to read names the line.
  if (const auto* too_long = dynamic_cast<const LineTooLong*>(&error)) {
    line += ": " + too_long->reason();
  }
  // A refused log name says why it was refused, a port that failed why, where the host told,
  // and a map that does not read where and why.
  if (const auto* refused = dynamic_cast<const LogNameRefused*>(&error)) {
    line += ": " + visible_text(refused->reason());
  }
  if (const std::optional<PortFault> fault = port_fault_of(error)) {
    line += ": " + std::string(port_fault_text(*fault));
  }
  if (const auto* fault = dynamic_cast<const HostMapFault*>(&error)) {
    line += ": " + visible_text(fault->reason());
  }
  if (const auto* not_a_file = dynamic_cast<const NotARegularFile*>(&error)) {
    line += ": " + not_a_file->reason();
  }
  return line;
}

std::string port_skipped_line(const IoError& error, const DoorStep& step, HostNames& names) {
  return std::string(kPrefix) + "note: a local caller, so the port was skipped: " +
         failure_line(error, step, names).substr(kPrefix.size());
}

std::string failure_line(std::string_view what, const DoorStep& step) {
  return std::string(kPrefix) + visible_text(what) + ", " + step.doing;
}

std::string ok_line(const DoorStep& step, HostNames& names) {
  std::string subject;
  switch (step.kind) {
    case DoorStep::Kind::File:
      subject = file_subject(step.file, names);
      break;
    case DoorStep::Kind::Speed:
      subject = "speed " + shown(step.speed) + " on line 3 of HOPGAT.DAT";
      break;
    case DoorStep::Kind::SerialPort:
      subject = port_subject(step, names);
      break;
  }
  return std::string(kPrefix) + "ok: " + subject + ", " + step.doing;
}

std::string file_state_line(const DoorStep& step, std::string_view state, HostNames& names) {
  return std::string(kPrefix) + file_subject(step.file, names) + " " + visible_text(state) + ", " +
         step.doing;
}

std::string not_checked_line(const DoorStep& step, std::string_view reason) {
  return std::string(kPrefix) + "not checked: " + step.doing + " (" + std::string(reason) + ")";
}

long speed_from_text(std::string_view text) {
  if (text.empty() || text.size() > kMaxSpeedDigits) return 0;
  long speed = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    speed = speed * 10 + (c - '0');
  }
  return speed;
}

bool designation_well_formed(std::string_view designation) {
  const std::size_t colon = designation.find(':');
  return colon != std::string_view::npos && colon > 0 && colon + 1 == designation.size();
}

}  // namespace hopgate
