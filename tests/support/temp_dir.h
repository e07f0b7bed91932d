#pragma once

#include <string>
#include <string_view>

namespace hopgate::testing {

// A new directory on the real disk, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The host path of `name` inside the directory.
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;
  void make_dir(std::string_view name) const;

 private:
  std::string path_;
};

// Makes `path` the current directory of the process until the object goes, then goes back
// to the one before: for running a program's core in-process on a door directory.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& path);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::string previous_;
};

// The whole content of a host file; raises std::runtime_error when it cannot be read.
std::string read_host_file(const std::string& path);
void write_host_file(const std::string& path, std::string_view bytes);

}  // namespace hopgate::testing
