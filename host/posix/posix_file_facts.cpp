#include "host/posix/posix_file_facts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "host/io_failure.h"
#include "host/posix/dos_path.h"
#include "host/posix/posix_error.h"
#include "host/posix/trusted_walk.h"

namespace hopgate {

FileKind file_kind(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
  if (S_ISFIFO(mode)) return FileKind::Fifo;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  return FileKind::Other;
}

NotAFile not_a_file(mode_t mode, int fd) {
  if (S_ISDIR(mode)) return NotAFile::Directory;
  if (S_ISCHR(mode)) return ::isatty(fd) != 0 ? NotAFile::Terminal : NotAFile::Device;
  if (S_ISBLK(mode)) return NotAFile::Device;
  if (S_ISFIFO(mode)) return NotAFile::Fifo;
  if (S_ISSOCK(mode)) return NotAFile::Socket;
  return NotAFile::Other;
}

std::string file_identity(const struct stat& st) {
  return "file:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The directory's full name, and the last name folded to lower case, because DOS-style names
// that differ only in case reach one file.
std::string missing_file_identity(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  char* real = ::realpath(directory.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string identity = std::string("name:") + real;
  std::free(real);  // NOLINT(cppcoreguidelines-no-malloc): realpath gives malloc'd memory
  for (char& c : last) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return identity + (identity.ends_with('/') ? "" : "/") + last;
}

FileFacts PosixFileInspector::inspect(std::string_view dos_name) {
  const std::string subject(dos_name);
  std::string path;
  try {
    path = resolve_dos_path(dos_name, PathUse::Create, map_);
  } catch (const IoError& error) {
    if (error.failure() == IoFailure::PathNotFound) return {FileKind::Missing, {}};
    // A name that is a directory alone, such as C:\.
    if (error.failure() == IoFailure::PathFileAccessError) return {FileKind::Directory, {}};
    throw;
  }
  return walked_facts(walk_path(path, subject));
}

FileFacts walked_facts(const WalkedPath& walked) {
  switch (walked.end) {
    case WalkEnd::MissingDirectory:
      return {FileKind::Missing, {}};
    case WalkEnd::DanglingLink:
      return {FileKind::BrokenLink, {}};
    case WalkEnd::UntrustedLink:
      return {FileKind::UntrustedLink,
              {},
              {},
              walked.link + ", a link of user " + std::to_string(walked.link_owner)};
    case WalkEnd::Entry:
      break;
  }
  if (!walked.exists) {
    return {FileKind::Missing, missing_file_identity(walked.directory_path + "/" + walked.name),
            walked.name};
  }
  return {file_kind(walked.st.st_mode), file_identity(walked.st), walked.name};
}

}  // namespace hopgate
