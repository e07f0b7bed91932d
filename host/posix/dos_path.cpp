#include "host/posix/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "host/posix/posix_error.h"

namespace hopgate {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool exists(const std::string& path, struct stat* st) { return ::stat(path.c_str(), st) == 0; }

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

// The entry of `dir` that `name` matches: the exact spelling when it exists, else the first
// in byte order of the entries that match without regard to case; empty when none does.
// `exact` tells whether the exact spelling matched, and `st` then holds what it names.
// With `exact_missing` the exact spelling was just looked at and is not there.
std::string match_entry(const std::string& dir, const std::string& name, int* lookup_errno,
                        bool* exact, struct stat* st, bool exact_missing = false) {
  *lookup_errno = 0;
  *exact = !exact_missing && exists(join(dir, name), st);
  if (*exact) return name;
  if (name == "." || name == "..") return {};
  DIR* handle = ::opendir(dir.empty() ? "." : dir.c_str());
  if (handle == nullptr) {
    *lookup_errno = errno;
    return {};
  }
  std::string best;
  while (const dirent* entry = ::readdir(handle)) {
    std::string candidate = entry->d_name;
    if (::strcasecmp(candidate.c_str(), name.c_str()) == 0 && (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  ::closedir(handle);
  return best;
}

// A DOS-style name taken apart: the root it starts from ("/", or empty for the current
// directory) and the names along the path.
struct DosNameParts {
  std::string root;
  std::vector<std::string> names;
};

DosNameParts split_dos_name(std::string_view dos_name, const HostMap& map) {
  DosNameParts parts;
  std::string_view rest = dos_name;
  if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
    parts.root = map.drive(rest[0]).value_or("/");
    rest.remove_prefix(2);
  } else if (!rest.empty() && is_separator(rest.front())) {
    parts.root = "/";
  }
  std::string current;
  for (char c : rest) {
    if (is_separator(c)) {
      if (!current.empty()) parts.names.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.names.push_back(current);
  return parts;
}

// The host path of the parts as they are spelt.
std::string joined(const DosNameParts& parts) {
  std::string path = parts.root;
  for (const std::string& name : parts.names) path = join(path, name);
  return path;
}

}  // namespace

void check_dos_name(std::string_view dos_name) {
  if (dos_name.empty()) throw IoError(IoFailure::BadFileName, std::string(dos_name));
  for (char c : dos_name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F ||
        std::string_view("\"*?<>|").find(c) != std::string_view::npos) {
      throw IoError(IoFailure::BadFileName, std::string(dos_name));
    }
  }
}

std::optional<std::string> exact_dos_path(std::string_view dos_name, const HostMap& map) {
  check_dos_name(dos_name);
  const DosNameParts parts = split_dos_name(dos_name, map);
  if (parts.names.empty()) return std::nullopt;
  return joined(parts);
}

std::string dos_path_as_found(std::string_view dos_name, const HostMap& map) {
  check_dos_name(dos_name);
  const DosNameParts parts = split_dos_name(dos_name, map);
  std::string path = parts.root;
  bool found_so_far = true;
  for (const std::string& name : parts.names) {
    std::string found;
    if (found_so_far) {
      int lookup_errno = 0;
      bool exact = false;
      struct stat st {};
      found = match_entry(path, name, &lookup_errno, &exact, &st);
    }
    if (found.empty()) {
      found_so_far = false;
      found = name;
    }
    path = join(path, found);
  }
  return path;
}

std::string resolve_dos_path(std::string_view dos_name, PathUse use, const HostMap& map) {
  check_dos_name(dos_name);
  const std::string subject(dos_name);
  const DosNameParts parts = split_dos_name(dos_name, map);
  std::string path = parts.root;  // empty: the current directory
  const std::vector<std::string>& names = parts.names;
  if (names.empty()) throw IoError(IoFailure::PathFileAccessError, subject);

  // A name spelt exactly as it is on disk all along the path is the common case, and the walk
  // below would find every name under its exact spelling too: one look at the whole path
  // saves a look (or two) at every directory on the way.
  std::string exact_path = joined(parts);
  struct stat whole {};
  if (exists(exact_path, &whole)) return exact_path;

  bool exact_so_far = true;  // every name on the way found under its exact spelling
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    int lookup_errno = 0;
    bool exact = false;
    struct stat st {};
    // The last name under its exact spelling, after exact ones all the way, is the whole path
    // that was not there a moment ago.
    std::string found =
        match_entry(path, names[i], &lookup_errno, &exact, &st, last && exact_so_far);
    exact_so_far = exact_so_far && found == names[i];
    if (lookup_errno != 0 && lookup_errno != ENOENT && lookup_errno != ENOTDIR) {
      throw posix_error(lookup_errno, ErrnoContext::File, subject);
    }
    if (found.empty()) {
      if (!last) throw IoError(IoFailure::PathNotFound, subject);
      if (use == PathUse::Open) throw IoError(IoFailure::FileNotFound, subject);
      found = names[i];
    }
    path = join(path, found);
    if (!last) {
      // The exact spelling was looked at already; another one is looked at now.
      if (!exact && !exists(path, &st)) throw IoError(IoFailure::PathNotFound, subject);
      if (!S_ISDIR(st.st_mode)) {
        throw IoError(IoFailure::PathNotFound, subject);
      }
    }
  }
  return path;
}

}  // namespace hopgate
