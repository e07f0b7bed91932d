#include "door/command_interpreter.h"

#include <cctype>
#include <vector>

#include "door/failure_line.h"
#include "host/io_failure.h"

namespace hopgate {
namespace {

bool is_missing(const IoError& error) {
  return error.failure() == IoFailure::FileNotFound || error.failure() == IoFailure::PathNotFound;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    std::size_t end = text.find(separator);
    std::string_view part = text.substr(0, end);
    if (!part.empty()) parts.push_back(part);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return parts;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string command_file_name(std::string_view name) {
  const std::size_t last_name = name.find_last_of("\\/") + 1;  // npos + 1 is 0
  const std::size_t point = name.rfind('.');
  if (point == std::string_view::npos || point <= last_name) return std::string(name);
  return std::string(name.substr(0, point + 4));
}

bool BuiltinCommands::run_command(std::string_view command_line) {
  const std::vector<std::string_view> words = split(command_line, ' ');
  try {
    if (words.size() == 3 && same_word(words[0], "copy")) return copy(words[1], words[2]);
    if (words.size() == 2 && same_word(words[0], "del")) {
      del(words[1]);
      return true;
    }
    messages_.tell({"Command not understood: ", command_line});
  } catch (const PinnedFileChanged&) {
    throw;
  } catch (const IoError& error) {
    messages_.tell_failure("Command failed",
                           failure_line(error, log_command_step(command_line), names_));
  }
  return false;
}

bool BuiltinCommands::copy(std::string_view sources, std::string_view target) {
  const std::vector<std::string_view> parts = split(sources, '+');
  if (parts.empty()) {
    messages_.tell({"Command not understood: copy ", sources, " ", target});
    return false;
  }
  const std::string target_name = command_file_name(target);
  std::unique_ptr<FileReplacement> replacement;
  if (is_pinned(target_name)) {
    replacement = pinned_->replace();
    replacement->make_durable();
  } else {
    replacement = files_.replace(target_name);
  }
  bool any_part = false;
  for (std::string_view part : parts) {
    const std::string part_name = command_file_name(part);
    try {
      if (is_pinned(part_name)) {
        replacement->append_pinned(*pinned_);
      } else {
        replacement->append_file(part_name);
      }
      any_part = true;
    } catch (const IoError& error) {
      if (!is_missing(error)) throw;
    }
  }
  if (any_part) replacement->commit();
  return true;
}

void BuiltinCommands::use_pinned(std::string_view name, PinnedFile* file) {
  pinned_name_ = std::string(name);
  pinned_ = file;
}

void BuiltinCommands::del(std::string_view name) {
  try {
    files_.remove(command_file_name(name));
  } catch (const IoError& error) {
    if (!is_missing(error)) throw;
  }
}

}  // namespace hopgate
