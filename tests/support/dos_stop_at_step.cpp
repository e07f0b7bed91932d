// The test build's replacement steps on DOS: ends the program at once at a named step of a
// named file's replacement, as a power cut or a reset would, to show what the next run finds.
// What to stop at is read from STOPSTEP.TXT in the current directory when the first
// replacement starts: one line "STEP NAME", STEP as replacement_step_name gives it (written,
// old-aside, new-in-place, old-removed) and NAME the replaced file's last part (DORINFO1.DEF,
// HOPGAT.LOG, ...; any case). Without that file nothing stops. The program ends through DOS
// (int 21h 4Ch) with errorlevel 99, running no destructor and flushing nothing of its own.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "host/dos/replacement_steps.h"

namespace hopgate {
namespace {

constexpr int kStoppedStatus = 99;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class StopAtStep : public ReplacementSteps {
 public:
  StopAtStep() {
    std::FILE* file = std::fopen("STOPSTEP.TXT", "r");
    if (file == nullptr) return;
    char step[32] = {};
    char name[64] = {};
    if (std::fscanf(file, "%31s %63s", step, name) == 2) {
      step_ = step;
      name_ = upper(name);
    }
    std::fclose(file);
  }

  void reached(ReplacementStep step, const std::string& full_name) override {
    if (step_.empty() || step_ != replacement_step_name(step)) return;
    const std::string last = upper(full_name.substr(full_name.find_last_of("\\:") + 1));
    if (last == name_) ::_exit(kStoppedStatus);
  }

 private:
  std::string step_;
  std::string name_;
};

}  // namespace

std::unique_ptr<ReplacementSteps> make_replacement_steps() {
  return std::make_unique<StopAtStep>();
}

}  // namespace hopgate
