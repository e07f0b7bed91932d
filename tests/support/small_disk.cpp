/*
 * Mounts a tmpfs with Linux system calls; mounted_ holds the result and gates both the unmount and
 * the read-only remount.
 */
#include "tests/support/small_disk.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace hopgate::testing {

SmallDisk::SmallDisk(const std::string& directory, std::size_t bytes) : directory_(directory) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  mounted_ =
      ::mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // The lazy unmount succeeds even while a file on the disk is still open, where a plain one would
  // fail with EBUSY.
  if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
}

bool SmallDisk::make_read_only() const {
  return mounted_ && ::mount("tmpfs", directory_.c_str(), "tmpfs",
                             MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

void SmallDisk::fill(const std::string& name, std::size_t bytes_left) const {
  struct statvfs fs {};
  if (::statvfs(directory_.c_str(), &fs) != 0) throw std::runtime_error("statvfs failed");
  // Free space is counted in blocks: 16 blocks of 4096 bytes give 65536, so with 4096 to be left
  // the file gets 61440.
  const std::size_t free_bytes = static_cast<std::size_t>(fs.f_bavail) * fs.f_frsize;
  if (free_bytes <= bytes_left) return;
  std::ofstream out(directory_ + "/" + name, std::ios::binary);
  const std::string block(free_bytes - bytes_left, 'f');
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  if (!out.flush()) throw std::runtime_error("cannot fill " + directory_);
}

}  // namespace hopgate::testing
