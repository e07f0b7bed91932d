#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/host_names.h"

namespace hopgate::testing {

// A timer that records how long it was asked to wait, and does not wait.
class RecordingTimer : public Timer {
 public:
  std::vector<std::chrono::milliseconds> waits;
  void wait(std::chrono::milliseconds duration) override { waits.push_back(duration); }
};

// Host names from two tables; a name in neither leads nowhere.
class TableHostNames : public HostNames {
 public:
  std::map<std::string, std::string, std::less<>> files;
  std::map<std::string, std::string, std::less<>> devices;

  std::optional<std::string> file_path(std::string_view dos_name) override {
    return find(files, dos_name);
  }
  std::optional<std::string> device_path(std::string_view designation) override {
    return find(devices, designation);
  }

 private:
  static std::optional<std::string> find(const std::map<std::string, std::string, std::less<>>& map,
                                         std::string_view key) {
    const auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace hopgate::testing
