#pragma once

#include <cstddef>
#include <string>

namespace hopgate::testing {

// A small file system of its own (tmpfs) mounted on an empty directory, for tests of a full
// disk. Mounting needs root and a host that allows it; without, `mounted()` is false and the
// test is to be skipped. Unmounted when the object goes.
class SmallDisk {
 public:
  SmallDisk(const std::string& directory, std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Mounts the disk again read-only, its files as they are: every write to it then fails
  // (EROFS), for the superuser too. Gives whether that worked.
  bool make_read_only() const;
  // Fills the disk with a file of `name` until no more than `bytes_left` bytes are free.
  void fill(const std::string& name, std::size_t bytes_left) const;

 private:
  std::string directory_;
  bool mounted_ = false;
};

}  // namespace hopgate::testing
