#include "host/posix/trusted_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "host/io_failure.h"
#include "host/posix/posix_error.h"

namespace hopgate {

DirectoryDescriptor::~DirectoryDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

DirectoryDescriptor& DirectoryDescriptor::operator=(DirectoryDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

namespace {

// As the kernel has it: more links than this on one walk are taken for a loop.
constexpr int kMostLinks = 40;
// How often a walk starts again when a name it just looked at changed before it was used.
constexpr int kWalksOfAChangingPath = 10;

void push_names_front(std::deque<std::string>& names, std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  names.insert(names.begin(), parts.begin(), parts.end());
}

// "" stands for the root while walking.
std::string joined(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

DirectoryDescriptor open_start(bool absolute, const std::string& subject) {
  const int fd = ::open(absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw posix_error(errno, ErrnoContext::File, subject);
  return DirectoryDescriptor(fd);
}

// The link's text, or nothing when the link is no longer the one that `seen` describes.
std::optional<std::string> read_link(int directory, const std::string& name,
                                     const struct stat& seen, const std::string& subject) {
  std::vector<char> text(static_cast<std::size_t>(seen.st_size > 0 ? seen.st_size : 255) + 1);
  for (;;) {
    const ssize_t count = ::readlinkat(directory, name.c_str(), text.data(), text.size());
    if (count < 0) {
      if (errno == ENOENT || errno == EINVAL) return std::nullopt;  // gone, or no link now
      throw posix_error(errno, ErrnoContext::File, subject);
    }
    if (static_cast<std::size_t>(count) < text.size()) {
      text.resize(static_cast<std::size_t>(count));
      break;
    }
    text.resize(text.size() * 2);
  }
  // The text read belongs to the link whose owner was looked at only if it is still there.
  struct stat again {};
  if (::fstatat(directory, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(again.st_mode) || again.st_dev != seen.st_dev || again.st_ino != seen.st_ino ||
      again.st_uid != seen.st_uid) {
    return std::nullopt;
  }
  return std::string(text.begin(), text.end());
}

bool trusted_owner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

// One walk; nothing when a name changed between its look and its use.
std::optional<WalkedPath> walk_once(const std::string& path, const std::string& subject) {
  WalkedPath walked;
  std::deque<std::string> names;
  push_names_front(names, path);
  const bool absolute = path.starts_with('/');
  DirectoryDescriptor directory = open_start(absolute, subject);
  std::string directory_path = absolute ? "" : ".";
  int links = 0;
  // Once a link at the last name is followed, a name missing on the way means that the link
  // leads to nothing.
  bool end_through_link = false;
  const auto ended = [&](WalkEnd end) {
    walked.end = end;
    return std::optional<WalkedPath>(std::move(walked));
  };

  std::string name = ".";
  while (!names.empty()) {
    name = names.front();
    names.pop_front();
    const bool last = names.empty();
    if (name == "." && !last) continue;
    struct stat st {};
    if (::fstatat(directory.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) {
        throw posix_error(errno, ErrnoContext::File, subject);
      }
      if (!last || errno == ENOTDIR) {
        return ended(end_through_link ? WalkEnd::DanglingLink : WalkEnd::MissingDirectory);
      }
      if (end_through_link) return ended(WalkEnd::DanglingLink);
      walked.directory = std::move(directory);
      walked.directory_path = directory_path.empty() ? "/" : directory_path;
      walked.name = name;
      return ended(WalkEnd::Entry);
    }
    if (S_ISLNK(st.st_mode)) {
      if (!trusted_owner(st.st_uid)) {
        walked.link = joined(directory_path, name);
        walked.link_owner = st.st_uid;
        return ended(WalkEnd::UntrustedLink);
      }
      if (++links > kMostLinks) return ended(WalkEnd::DanglingLink);
      const std::optional<std::string> target = read_link(directory.get(), name, st, subject);
      if (!target) return std::nullopt;
      if (target->empty()) return ended(WalkEnd::DanglingLink);
      if (last) end_through_link = true;
      push_names_front(names, *target);
      if (target->starts_with('/')) {
        directory = open_start(true, subject);
        directory_path.clear();
      }
      if (names.empty()) names.emplace_back(".");  // a link to "/"
      continue;
    }
    if (last) {
      walked.directory = std::move(directory);
      walked.directory_path = directory_path.empty() ? "/" : directory_path;
      walked.name = name;
      walked.exists = true;
      walked.st = st;
      return ended(WalkEnd::Entry);
    }
    if (!S_ISDIR(st.st_mode)) {
      return ended(end_through_link ? WalkEnd::DanglingLink : WalkEnd::MissingDirectory);
    }
    const int next =
        ::openat(directory.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // Renamed, removed, or made a link since it was looked at.
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return std::nullopt;
      throw posix_error(errno, ErrnoContext::File, subject);
    }
    directory = DirectoryDescriptor(next);
    directory_path = joined(directory_path, name);
  }
  // A path of no names at all ("/"): the start directory itself.
  walked.directory_path = directory_path.empty() ? "/" : directory_path;
  walked.name = ".";
  walked.exists = ::fstatat(directory.get(), ".", &walked.st, 0) == 0;
  walked.directory = std::move(directory);
  return ended(WalkEnd::Entry);
}

}  // namespace

WalkedPath walk_path(const std::string& path, const std::string& subject) {
  for (int attempt = 0; attempt < kWalksOfAChangingPath; ++attempt) {
    if (std::optional<WalkedPath> walked = walk_once(path, subject)) return std::move(*walked);
  }
  throw IoError(IoFailure::PathFileAccessError, subject);
}

}  // namespace hopgate
