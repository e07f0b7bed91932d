#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// One input of the door run target: the door's four files and the host map one
// after another, split by a separator. A file that the input runs out before is
// not there at all.
namespace hopgate::fuzzing {

inline constexpr std::string_view kFileSeparator = "\n@@@@\n";

// HOPGAT.DAT, PCBOARD.DAT, PCBOARD.SYS, BOARDID.CFG and the host map, in this
// order; the last one present takes the rest of the input, separators included.
inline constexpr std::size_t kDoorFiles = 5;
inline std::array<std::optional<std::string>, kDoorFiles> split_door_files(std::string_view input) {
  std::array<std::optional<std::string>, kDoorFiles> parts;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t cut = i + 1 < parts.size() ? input.find(kFileSeparator) : input.npos;
    parts[i] = std::string(input.substr(0, cut));
    if (cut == input.npos) break;
    input.remove_prefix(cut + kFileSeparator.size());
  }
  return parts;
}

// The input of the four door files, and of the host map when one is given.
inline std::string join_door_files(std::string_view setup, std::string_view pcboard_dat,
                                   std::string_view pcboard_sys, std::string_view board_id,
                                   std::optional<std::string_view> host_map = std::nullopt) {
  std::string input(setup);
  for (std::string_view part : {pcboard_dat, pcboard_sys, board_id}) {
    input.append(kFileSeparator).append(part);
  }
  if (host_map) input.append(kFileSeparator).append(*host_map);
  return input;
}

}  // namespace hopgate::fuzzing
