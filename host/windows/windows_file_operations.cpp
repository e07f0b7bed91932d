// Whole-file replacement and removal for WindowsFileSystem.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "host/windows/handle_io.h"
#include "host/windows/oem_name.h"
#include "host/windows/windows_error.h"
#include "host/windows/windows_file_identity.h"
#include "host/windows/windows_file_open.h"
#include "host/windows/windows_file_system.h"
#include "host/windows/windows_path.h"
#include "host/windows/windows_pinned_place.h"

namespace hopgate {
namespace {

// How long a replacement waits for the file it replaces to be closed by others.
constexpr std::chrono::milliseconds kReplaceRetry(2000);

// The attributes a replaced file hands on to its new content.
constexpr DWORD kCarriedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A security descriptor that lets the current user alone at a file, and nobody else, not even
// by what the directory would hand down: for a temporary until it takes the place of its file.
class OwnerOnly {
 public:
  explicit OwnerOnly(const std::string& subject) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
      throw last_windows_error(Win32Context::File, subject);
    }
    OwnedHandle owned_token(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user_.data(), size, &size)) {
      throw last_windows_error(Win32Context::File, subject);
    }
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    if (!::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
        !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      throw last_windows_error(Win32Context::File, subject);
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  std::vector<unsigned char> user_;  // TOKEN_USER, with the SID it points to
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

void copy_rest(HANDLE in, HANDLE out, const std::string& source, const std::string& target) {
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const std::size_t count =
        read_some(in, buffer.data(), buffer.size(), Win32Context::File, source);
    if (count == 0) return;
    write_all(out, std::string_view(buffer.data(), count), Win32Context::File, target);
  }
}

// Opens the entry at `path` for `access` without following a link there; gives an invalid
// handle when there is nothing of that name (the error in GetLastError).
OwnedHandle open_entry(const std::wstring& path, DWORD access) {
  return OwnedHandle(::CreateFileW(
      path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The last name of `path`, in the board's code page.
std::string last_name(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/:");
  return oem_from_wide(separator == std::wstring::npos ? path : path.substr(separator + 1));
}

bool nothing_there(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The identity of the regular file on a disk that `entry` is, or "" for anything else.
std::string regular_identity(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(entry) != FILE_TYPE_DISK || !::GetFileInformationByHandle(entry, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return {};
  }
  return file_identity(info);
}

// The identity of what the entry at `path` holds now ("" for anything but a regular file),
// or nullopt when it holds nothing.
std::optional<std::string> identity_now(const std::wstring& path, const std::string& name) {
  OwnedHandle entry = open_entry(path, 0);
  if (!entry.valid()) {
    const DWORD error = ::GetLastError();
    if (nothing_there(error)) return std::nullopt;
    throw windows_error(error, Win32Context::File, name);
  }
  return regular_identity(entry.get());
}

class WindowsPinnedFile : public PinnedFile {
 public:
  // `identity` is the pinned file's, nullopt for nothing there; `target` is empty for a pin
  // of anything but a regular file or nothing.
  WindowsPinnedFile(std::string name, FileFacts facts, std::wstring target,
                    std::optional<std::string> identity)
      : name_(std::move(name)),
        facts_(std::move(facts)),
        target_(std::move(target)),
        identity_(std::move(identity)) {
    place_.target = target_;
    facts_.final_name = last_name(target_);
  }

  const FileFacts& facts() const override { return facts_; }
  const PinnedPlace* place() const override { return target_.empty() ? nullptr : &place_; }
  const FileFacts& look_again() override {
    if (target_.empty()) return facts_;
    identity_ = identity_now(target_, name_);
    const std::string final_name = facts_.final_name;
    if (!identity_) {
      facts_ = {FileKind::Missing, missing_file_identity(target_), final_name};
    } else if (identity_->empty()) {
      // A link or anything but a regular file put in the pinned place is not followed.
      facts_ = {FileKind::Other, {}, final_name};
      target_.clear();
      identity_.reset();
    } else {
      facts_ = {FileKind::Regular, *identity_, final_name};
    }
    return facts_;
  }
  std::unique_ptr<FileReplacement> replace() override;
  // A durable move here is written through (MOVEFILE_WRITE_THROUGH): no directory is left to
  // flush.
  void flush_directory() override {}

  const std::string& name() const { return name_; }

  // The pinned file, opened for reading only while its entry holds it; the caller closes it.
  HANDLE open_read() const {
    if (target_.empty()) throw IoError(IoFailure::PathFileAccessError, name_);
    OwnedHandle entry = open_entry(target_, GENERIC_READ);
    if (!entry.valid()) {
      const DWORD error = ::GetLastError();
      if (!nothing_there(error)) throw windows_error(error, Win32Context::File, name_);
      if (identity_) throw PinnedFileChanged(name_);
      throw IoError(IoFailure::FileNotFound, name_);
    }
    if (!identity_ || regular_identity(entry.get()) != *identity_) throw PinnedFileChanged(name_);
    return entry.release();
  }

 private:
  std::string name_;
  FileFacts facts_;
  std::wstring target_;
  std::optional<std::string> identity_;
  PinnedPlace place_;
};

class WindowsFileReplacement : public FileReplacement {
 public:
  WindowsFileReplacement(HANDLE handle, std::wstring temp_path, std::wstring target_path,
                         std::string name)
      : handle_(handle),
        temp_path_(std::move(temp_path)),
        target_path_(std::move(target_path)),
        name_(std::move(name)) {}
  // Commit refuses an entry that no longer holds the file of `identity` (nullopt: nothing).
  void keep_to(std::optional<std::string> identity) {
    pinned_ = true;
    pinned_identity_ = std::move(identity);
  }
  ~WindowsFileReplacement() override {
    handle_.reset();
    if (!committed_) ::DeleteFileW(temp_path_.c_str());
  }
  WindowsFileReplacement(const WindowsFileReplacement&) = delete;
  WindowsFileReplacement& operator=(const WindowsFileReplacement&) = delete;

  void append_file(std::string_view dos_name) override {
    OwnedHandle in(open_disk_file(dos_name, FileOpen::Read));
    send_pending();
    copy_rest(in.get(), handle_.get(), std::string(dos_name), name_);
  }

  void append_pinned(PinnedFile& source) override {
    // A pinned file comes from this host's operations, as the replacement does.
    const auto& pinned = dynamic_cast<const WindowsPinnedFile&>(source);
    OwnedHandle in(pinned.open_read());
    send_pending();
    copy_rest(in.get(), handle_.get(), pinned.name(), name_);
  }

  // The lines of a small file go out in one WriteFile at the commit: each costs a call into
  // the system (and under Wine a round trip to its server), whatever its size.
  void write(std::string_view bytes) override {
    if (pending_.size() + bytes.size() > kPendingLimit) send_pending();
    if (bytes.size() >= kPendingLimit) {
      write_all(handle_.get(), bytes, Win32Context::File, name_);
    } else {
      pending_.append(bytes);
    }
  }

  void make_durable() override { durable_ = true; }

  void commit() override {
    send_pending();
    // A kept file reaches the disk before the move; MOVEFILE_WRITE_THROUGH then waits for the
    // move itself to be on the disk. A file that serves one call waits for neither.
    if (durable_ && !::FlushFileBuffers(handle_.get())) {
      throw last_windows_error(Win32Context::File, name_);
    }
    // The new content takes what the file it replaces had, its access list and attributes
    // (hidden, system, ...), or for a new name what the directory hands down to new files, and
    // then the name, in one rename. ReplaceFileW, which carries them itself, is not atomic:
    // under Wine a reader finds no file at all for a moment, and a run killed then leaves none.
    const DWORD kept = path_attributes(target_path_);
    take_security(kept != INVALID_FILE_ATTRIBUTES);
    if (!::CloseHandle(handle_.release())) throw last_windows_error(Win32Context::File, name_);
    const DWORD carried = kept == INVALID_FILE_ATTRIBUTES ? 0 : kept & kCarriedAttributes;
    if (carried != 0 && !::SetFileAttributesW(temp_path_.c_str(), carried)) {
      throw last_windows_error(Win32Context::File, name_);
    }
    // Windows refuses to rename over a file that any process has open at that moment, even
    // one that shares it for deletion: another node looking at the log, a reader of the drop
    // file, a virus scanner. Such opens are short; the rename is tried again for a while.
    const auto deadline = std::chrono::steady_clock::now() + kReplaceRetry;
    for (;;) {
      // Just before each try: a pinned entry must still hold what it held when pinned.
      if (pinned_ && identity_now(target_path_, name_) != pinned_identity_) {
        throw PinnedFileChanged(name_);
      }
      if (::MoveFileExW(temp_path_.c_str(), target_path_.c_str(),
                        MOVEFILE_REPLACE_EXISTING | (durable_ ? MOVEFILE_WRITE_THROUGH : 0))) {
        break;
      }
      const DWORD error = ::GetLastError();
      if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
          std::chrono::steady_clock::now() >= deadline) {
        throw windows_error(error, Win32Context::File, name_);
      }
      ::Sleep(5);
    }
    committed_ = true;
  }

 private:
  // Drops the temporary's owner-only access list for the one of the file it replaces (kept as
  // set there, or handed down by the directory as there), or for a new name the one the
  // directory hands down to new files.
  void take_security(bool replaces) {
    ACL none{};
    PACL list = &none;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD inheritance = UNPROTECTED_DACL_SECURITY_INFORMATION;
    if (!::InitializeAcl(&none, sizeof none, ACL_REVISION)) {
      throw last_windows_error(Win32Context::File, name_);
    }
    if (replaces) {
      const DWORD got =
          ::GetNamedSecurityInfoW(target_path_.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &list, nullptr, &descriptor);
      if (got == ERROR_NOT_SUPPORTED || got == ERROR_INVALID_FUNCTION) return;  // see below
      if (got != ERROR_SUCCESS) throw windows_error(got, Win32Context::File, name_);
      SECURITY_DESCRIPTOR_CONTROL control = 0;
      DWORD revision = 0;
      if (::GetSecurityDescriptorControl(descriptor, &control, &revision) &&
          (control & SE_DACL_PROTECTED) != 0) {
        inheritance = PROTECTED_DACL_SECURITY_INFORMATION;
      }
    }
    const DWORD error =
        ::SetSecurityInfo(handle_.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance,
                          nullptr, nullptr, list, nullptr);
    if (descriptor != nullptr) ::LocalFree(descriptor);
    // A volume that keeps no security (FAT, a share without it) has nothing to hand on.
    if (error != ERROR_SUCCESS && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
      throw windows_error(error, Win32Context::File, name_);
    }
  }

  void send_pending() {
    std::string out;
    out.swap(pending_);
    write_all(handle_.get(), out, Win32Context::File, name_);
  }

  static constexpr std::size_t kPendingLimit = std::size_t{64} * 1024;

  OwnedHandle handle_;
  std::wstring temp_path_;
  std::wstring target_path_;
  std::string name_;
  std::string pending_;
  bool pinned_ = false;
  std::optional<std::string> pinned_identity_;
  bool durable_ = false;
  bool committed_ = false;
};

// The temporary files of replacements of `target` are ".hopgate-FFFFFFFF-PID-N.tmp" in its
// directory: F is a hash of the target's name folded to upper case (as the file system matches
// names), so that the temporaries of one target are one family and the name stays short
// whatever the target's length; PID is the writing process's.
std::wstring replacement_prefix(const std::wstring& target) {
  const std::size_t separator = target.find_last_of(L"\\/:");
  const std::wstring directory =
      separator == std::wstring::npos ? L"" : target.substr(0, separator + 1);
  std::uint32_t hash = 2166136261U;  // FNV-1a
  for (wchar_t c : target.substr(directory.size())) {
    hash = (hash ^ static_cast<std::uint32_t>(std::towupper(c))) * 16777619U;
  }
  wchar_t family[9];
  std::swprintf(family, 9, L"%08X", static_cast<unsigned>(hash));
  return directory + L".hopgate-" + family + L"-";
}

bool process_is_gone(unsigned long pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

// Removes what replacements of `target` left behind when their run was killed: temporary
// files whose process no longer runs. Each can be as large as the file it was to replace,
// and nothing else would ever remove them. One that cannot be removed is no failure of the
// copy at hand.
void remove_abandoned_replacements(const std::wstring& target) {
  const std::wstring prefix = replacement_prefix(target);
  const std::size_t separator = prefix.find_last_of(L"\\/:");
  const std::wstring directory =
      separator == std::wstring::npos ? L"" : prefix.substr(0, separator + 1);
  const std::wstring name_prefix = prefix.substr(directory.size());
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((prefix + L"*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring_view name = found.cFileName;
    if (name.size() <= name_prefix.size() + 4) continue;
    const std::wstring_view rest = name.substr(name_prefix.size());
    const std::size_t dash = rest.find(L'-');
    if (dash == 0 || dash == std::wstring_view::npos || dash > 10) continue;
    unsigned long long pid = 0;
    bool digits = true;
    for (wchar_t c : rest.substr(0, dash)) {
      digits = digits && c >= L'0' && c <= L'9';
      pid = pid * 10 + static_cast<unsigned long long>(c - L'0');
    }
    if (!digits || pid > 0xFFFFFFFFULL || pid == ::GetCurrentProcessId()) continue;
    // Only a process that is known to be gone: one that runs may still be writing its file.
    if (!process_is_gone(static_cast<unsigned long>(pid))) continue;
    ::DeleteFileW((directory + std::wstring(name)).c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

// The existing entry that `path` matches, under its own spelling: the replacement keeps it.
std::wstring existing_spelling(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return path;
  ::FindClose(search);
  const std::size_t separator = path.find_last_of(L"\\/:");
  return (separator == std::wstring::npos ? L"" : path.substr(0, separator + 1)) + found.cFileName;
}

// Starts a replacement of the file at `target`, in its directory.
std::unique_ptr<WindowsFileReplacement> start_replacement(const std::wstring& target,
                                                          const std::string& name) {
  remove_abandoned_replacements(target);
  OwnerOnly owner_only(name);
  const std::wstring prefix =
      replacement_prefix(target) + std::to_wstring(::GetCurrentProcessId()) + L"-";
  for (int attempt = 0;; ++attempt) {
    std::wstring temp = prefix + std::to_wstring(attempt) + L".tmp";
    // CREATE_NEW: the temporary file is this run's own, never one planted or left there;
    // owner-only until it takes its file's place.
    HANDLE handle =
        ::CreateFileW(temp.c_str(), GENERIC_WRITE | WRITE_DAC, FILE_SHARE_READ,
                      owner_only.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
      throw windows_error(error, Win32Context::File, name);
    }
    return std::make_unique<WindowsFileReplacement>(handle, std::move(temp), target, name);
  }
}

// The errors with which CreateHardLinkW says the volume gives a file no second name (FAT, a
// network share that does not, too many names already).
bool no_second_names(DWORD error) {
  return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_NOT_SAME_DEVICE || error == ERROR_TOO_MANY_LINKS;
}

// The file kept under a second name, a temporary of its family with this process's number,
// which a clean-up leaves alone while the process runs.
class WindowsKeptLink : public KeptFile {
 public:
  WindowsKeptLink(std::wstring kept_path, std::wstring target_path, std::string name)
      : kept_path_(std::move(kept_path)),
        target_path_(std::move(target_path)),
        name_(std::move(name)) {}
  ~WindowsKeptLink() override {
    if (!restored_) ::DeleteFileW(kept_path_.c_str());
  }
  WindowsKeptLink(const WindowsKeptLink&) = delete;
  WindowsKeptLink& operator=(const WindowsKeptLink&) = delete;

  void restore() override {
    // As a commit: a file that another process has open for a moment cannot be renamed over.
    const auto deadline = std::chrono::steady_clock::now() + kReplaceRetry;
    while (!::MoveFileExW(kept_path_.c_str(), target_path_.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = ::GetLastError();
      if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
          std::chrono::steady_clock::now() >= deadline) {
        throw windows_error(error, Win32Context::File, name_);
      }
      ::Sleep(5);
    }
    restored_ = true;
  }

 private:
  std::wstring kept_path_;
  std::wstring target_path_;
  std::string name_;
  bool restored_ = false;
};

// The file kept as a copy, where the volume has no second names.
class WindowsKeptCopy : public KeptFile {
 public:
  explicit WindowsKeptCopy(std::unique_ptr<WindowsFileReplacement> copy) : copy_(std::move(copy)) {}
  void restore() override { copy_->commit(); }

 private:
  std::unique_ptr<WindowsFileReplacement> copy_;
};

std::unique_ptr<FileReplacement> WindowsPinnedFile::replace() {
  if (target_.empty()) throw IoError(IoFailure::PathFileAccessError, name_);
  std::unique_ptr<WindowsFileReplacement> replacement = start_replacement(target_, name_);
  replacement->keep_to(identity_);
  return replacement;
}

}  // namespace

std::unique_ptr<FileReplacement> WindowsFileSystem::replace(std::string_view dos_name) {
  const std::string name(dos_name);
  const std::wstring path = native_path(dos_name);
  const DWORD attributes = path_attributes(path);
  if (is_directory(attributes)) throw IoError(IoFailure::PathFileAccessError, name);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Only a regular file on a disk is replaced: not a device, a pipe or a dangling link.
    OwnedHandle existing(::CreateFileW(path.c_str(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    if (!existing.valid() || ::GetFileType(existing.get()) != FILE_TYPE_DISK) {
      throw IoError(IoFailure::PathFileAccessError, name);
    }
  }
  return start_replacement(final_target(existing_spelling(path), attributes, name), name);
}

std::unique_ptr<KeptFile> WindowsFileSystem::keep(std::string_view dos_name) {
  const std::string name(dos_name);
  const std::wstring path = native_path(dos_name);
  const DWORD attributes = path_attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (nothing_there(error)) return nullptr;
    throw windows_error(error, Win32Context::File, name);
  }
  if (is_directory(attributes)) throw IoError(IoFailure::PathFileAccessError, name);
  {
    OwnedHandle existing(::CreateFileW(path.c_str(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    if (!existing.valid() || ::GetFileType(existing.get()) != FILE_TYPE_DISK) {
      throw IoError(IoFailure::PathFileAccessError, name);
    }
  }
  const std::wstring target = final_target(existing_spelling(path), attributes, name);
  remove_abandoned_replacements(target);
  const std::wstring prefix =
      replacement_prefix(target) + std::to_wstring(::GetCurrentProcessId()) + L"-kept";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring kept = prefix + std::to_wstring(attempt) + L".tmp";
    if (::CreateHardLinkW(kept.c_str(), target.c_str(), nullptr)) {
      return std::make_unique<WindowsKeptLink>(std::move(kept), target, name);
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
    if (!no_second_names(error)) throw windows_error(error, Win32Context::File, name);
    std::unique_ptr<WindowsFileReplacement> copy = start_replacement(target, name);
    copy->make_durable();
    copy->append_file(dos_name);
    return std::make_unique<WindowsKeptCopy>(std::move(copy));
  }
  throw IoError(IoFailure::PathFileAccessError, name);
}

std::unique_ptr<PinnedFile> WindowsFileSystem::pin(std::string_view dos_name) {
  const std::string name(dos_name);
  const std::wstring path = native_path(dos_name);
  const DWORD attributes = path_attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) throw windows_error(error, Win32Context::File, name);
    return std::make_unique<WindowsPinnedFile>(
        name, FileFacts{FileKind::Missing, missing_file_identity(path)}, path, std::nullopt);
  }
  if (is_directory(attributes)) {
    return std::make_unique<WindowsPinnedFile>(name, FileFacts{FileKind::Directory, {}},
                                               std::wstring(), std::nullopt);
  }
  std::wstring target;
  try {
    target = final_target(existing_spelling(path), attributes, name);
  } catch (const IoError&) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) throw;
    return std::make_unique<WindowsPinnedFile>(name, FileFacts{FileKind::BrokenLink, {}},
                                               std::wstring(), std::nullopt);
  }
  const std::optional<std::string> identity = identity_now(target, name);
  if (!identity) {  // removed in between
    return std::make_unique<WindowsPinnedFile>(
        name, FileFacts{FileKind::Missing, missing_file_identity(target)}, target, std::nullopt);
  }
  if (identity->empty()) {
    return std::make_unique<WindowsPinnedFile>(name, FileFacts{FileKind::Other, {}}, std::wstring(),
                                               std::nullopt);
  }
  return std::make_unique<WindowsPinnedFile>(name, FileFacts{FileKind::Regular, *identity}, target,
                                             identity);
}

void WindowsFileSystem::remove(std::string_view dos_name) {
  const std::string name(dos_name);
  const std::wstring path = native_path(dos_name);
  const DWORD attributes = path_attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) throw last_windows_error(Win32Context::File, name);
  if (is_directory(attributes)) throw IoError(IoFailure::PathFileAccessError, name);
  // Windows deletes a file only when the last handle to it closes; until then its name stays
  // taken, and a new file of that name cannot be made (another node that looks at the log's
  // working files at that moment holds such a handle). The file is first renamed aside, to a
  // temporary name of its own family, so that its name is free at once, then deleted.
  const std::wstring aside =
      replacement_prefix(path) + std::to_wstring(::GetCurrentProcessId()) + L"-removed.tmp";
  if (!::MoveFileExW(path.c_str(), aside.c_str(), 0)) {
    // Not to be moved (opened by another without sharing its deletion, or a temporary of that
    // name in the way): deleted where it is, or the failure of that told.
    if (!::DeleteFileW(path.c_str())) throw last_windows_error(Win32Context::File, name);
    return;
  }
  if (!::DeleteFileW(aside.c_str())) {
    // A file that may not be deleted (read-only) gets its name back.
    const DWORD error = ::GetLastError();
    ::MoveFileExW(aside.c_str(), path.c_str(), 0);
    throw windows_error(error, Win32Context::File, name);
  }
}

void WindowsFileSystem::leave_mark(std::string_view dos_name, std::string_view bytes) {
  const std::string name(dos_name);
  const std::wstring path = native_path(dos_name);
  // CREATE_NEW fails on any entry of that name, a link that leads nowhere included, so that
  // nothing is written through one. The file gets the directory's inherited permissions, as
  // any new file does.
  OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      throw windows_error(error, Win32Context::File, name);
    }
    // A mark an earlier save left stays as it is; anything else under its name is refused.
    const DWORD attributes = path_attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || is_directory(attributes) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      throw IoError(IoFailure::PathFileAccessError, name);
    }
    return;
  }
  try {
    write_all(file.get(), bytes, Win32Context::File, name);
    if (!::FlushFileBuffers(file.get())) throw last_windows_error(Win32Context::File, name);
    if (!::CloseHandle(file.release())) throw last_windows_error(Win32Context::File, name);
  } catch (...) {
    file.reset();
    ::DeleteFileW(path.c_str());
    throw;
  }
}

}  // namespace hopgate
