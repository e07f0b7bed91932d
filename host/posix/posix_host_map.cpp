// The host map of a POSIX host: a text file, HOPGATE_DEFAULT_MAP_FILE (the build's
// configuration directory: /etc/hopgate/hopgate.map for the package) unless one is named.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/host_map.h"
#include "host/host_map_file.h"
#include "host/posix/fd_io.h"
#include "host/posix/posix_error.h"
#include "host/posix/posix_file_facts.h"

namespace hopgate {
namespace {

constexpr std::string_view kDefaultMapFile = HOPGATE_DEFAULT_MAP_FILE;

// The file's bytes, at most one more than a map may hold, so that a longer file is told as
// such; nothing when no file of that name is there.
std::optional<std::string> read_map_bytes(const std::string& path) {
  // A link to the file is followed: a sysop may keep the map elsewhere and link it here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    struct stat link {};
    if (error == ENOENT && ::lstat(path.c_str(), &link) == 0) {
      // The name is there, and leads nowhere: no map to go without.
      throw NotARegularFile(path, NotAFile::BrokenLink);
    }
    if (error == ENOENT) return std::nullopt;
    throw posix_error(error, ErrnoContext::File, path);
  }
  struct stat facts {};
  if (::fstat(fd, &facts) != 0) {
    const int error = errno;
    ::close(fd);
    throw posix_error(error, ErrnoContext::File, path);
  }
  if (!S_ISREG(facts.st_mode)) {
    const NotAFile kind = not_a_file(facts.st_mode, fd);
    ::close(fd);
    throw NotARegularFile(path, kind);
  }
  std::string bytes;
  char buffer[4096];
  try {
    while (bytes.size() <= kHostMapSizeLimit) {
      const std::size_t count = read_some(fd, buffer, sizeof buffer, ErrnoContext::File, path);
      if (count == 0) break;
      bytes.append(buffer, count);
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  if (bytes.size() > kHostMapSizeLimit + 1) bytes.resize(kHostMapSizeLimit + 1);
  return bytes;
}

}  // namespace

bool host_takes_map() { return true; }

std::string_view default_host_map_file() { return kDefaultMapFile; }

HostMap load_host_map(const std::optional<std::string>& named) {
  const std::string path = named ? *named : std::string(kDefaultMapFile);
  const std::optional<std::string> bytes = read_map_bytes(path);
  if (!bytes) {
    if (named) throw IoError(IoFailure::FileNotFound, path);
    return {};  // no map: every name keeps this host's own rule
  }
  return parse_host_map(*bytes, path);
}

}  // namespace hopgate
