#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace hopgate::testing {

TempDir::TempDir() {
  // The system's place for temporary files (TMPDIR on POSIX, TEMP on Windows), and a new
  // name in it that no other test has taken.
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate =
        base / ("hopgate-test-" + std::to_string(random() % 1000000000000ULL));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no temporary directory could be made");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave directories without write permission behind; give them back first. Only
  // directories themselves: permissions() follows a link, and tests plant links to devices
  // such as /dev/null, whose mode must not change.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (!std::filesystem::is_directory(entry.symlink_status(ignored))) continue;
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

CurrentDirectory::CurrentDirectory(const std::string& path)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(path);
}

CurrentDirectory::~CurrentDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  write_host_file(*this / name, bytes);
}

std::string TempDir::read(std::string_view name) const { return read_host_file(*this / name); }

bool TempDir::exists(std::string_view name) const { return std::filesystem::exists(*this / name); }

void TempDir::make_dir(std::string_view name) const {
  std::filesystem::create_directories(*this / name);
}

std::string read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_host_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace hopgate::testing
