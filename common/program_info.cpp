#include "common/program_info.h"

#include <string>

namespace hopgate {

std::string_view hopgate_version() { return HOPGATE_VERSION; }

bool answer_info_request(int argc, const char* const* argv, std::string_view usage,
                         std::FILE* out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "--version") {
      std::string text;
      if (arg == "--help") text = std::string(usage) + "\n";
      text += "Hopgate " + std::string(hopgate_version()) + "\n";
      std::fwrite(text.data(), 1, text.size(), out);
      std::fflush(out);
      return true;
    }
  }
  return false;
}

}  // namespace hopgate
