#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// One input of the door run target: the door's four files one after another, split by a
// separator. A file that the input runs out before is not there at all.
namespace hopgate::fuzzing {

inline constexpr std::string_view kFileSeparator = "\n@@@@\n";

// HOPGAT.DAT, PCBOARD.DAT, PCBOARD.SYS, BOARDID.CFG, in this order; the last one present
// takes the rest of the input, separators included.
inline std::array<std::optional<std::string>, 4> split_door_files(std::string_view input) {
  std::array<std::optional<std::string>, 4> parts;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t cut = i + 1 < parts.size() ? input.find(kFileSeparator) : input.npos;
    parts[i] = std::string(input.substr(0, cut));
    if (cut == input.npos) break;
    input.remove_prefix(cut + kFileSeparator.size());
  }
  return parts;
}

inline std::string join_door_files(std::string_view setup, std::string_view pcboard_dat,
                                   std::string_view pcboard_sys, std::string_view board_id) {
  std::string input(setup);
  for (std::string_view part : {pcboard_dat, pcboard_sys, board_id}) {
    input.append(kFileSeparator).append(part);
  }
  return input;
}

}  // namespace hopgate::fuzzing
