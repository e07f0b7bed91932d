#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>

namespace hopgate {

// An open directory descriptor, closed with its owner.
class DirectoryDescriptor {
 public:
  explicit DirectoryDescriptor(int fd = -1) : fd_(fd) {}
  ~DirectoryDescriptor();
  DirectoryDescriptor(DirectoryDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  DirectoryDescriptor& operator=(DirectoryDescriptor&& other) noexcept;
  DirectoryDescriptor(const DirectoryDescriptor&) = delete;
  DirectoryDescriptor& operator=(const DirectoryDescriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Where a walk of a host path ended.
enum class WalkEnd {
  Entry,             // at the last name, in its directory: `exists` says whether it is there
  MissingDirectory,  // a directory on the way is missing, or is no directory
  DanglingLink,      // the last name is a link that leads to nothing, or links loop
  UntrustedLink,     // a link on the way belongs to another user: not followed
};

struct WalkedPath {
  WalkEnd end = WalkEnd::Entry;
  // With Entry: the last name's directory, held open, and its path as walked (links replaced
  // by where they lead); the last name; whether an entry of that name is there and its lstat.
  DirectoryDescriptor directory;
  std::string directory_path;
  std::string name;
  bool exists = false;
  struct stat st {};
  // With UntrustedLink: the link's path as walked, and its owner.
  std::string link;
  uid_t link_owner = 0;
};

// Walks the host path `path` one name at a time, opening each directory through the one
// before it and never through a link (O_NOFOLLOW), so that what is found is where the names
// led while they were walked, whatever is renamed on the way afterwards. A symbolic link, on
// the way or at the end, is followed only when it belongs to this process's user or to root,
// as the kernel's rule for links in shared directories has it: a link that another user
// made could lead a run into any file this process may write. A link at the last name is
// followed to the entry it leads to; the entry itself is never followed. Raises the errno of
// a failure other than a missing name as an IoError with `subject`.
WalkedPath walk_path(const std::string& path, const std::string& subject);

}  // namespace hopgate
