// The Windows file host on real files in a temporary directory (under Wine in CI).
#include "host/windows/windows_file_system.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/io_failure.h"
#include "host/windows/oem_name.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

class WindowsFileSystemTest : public ::testing::Test {
 protected:
  std::string read(const std::string& dos_name) {
    auto source = files.open_read(dos_name);
    std::string content;
    char buffer[7];  // small, so that reads come in several pieces
    for (std::size_t count; (count = source->read(buffer, sizeof buffer)) > 0;) {
      content.append(buffer, count);
    }
    return content;
  }
  void create(const std::string& dos_name, const std::string& content) {
    auto sink = files.create(dos_name);
    sink->write(content);
    sink->close();
  }
  IoFailure failure_of(const std::function<void()>& action) {
    try {
      action();
    } catch (const IoError& e) {
      return e.failure();
    }
    ADD_FAILURE() << "no failure";
    return IoFailure::InternalError;
  }

  testing::TempDir dir;
  WindowsFileSystem files;
};

TEST_F(WindowsFileSystemTest, NamesMatchWithoutRegardToCaseAndBothSlashesSeparate) {
  dir.make_dir("PCB");
  create(dir / "pcb\\hopgat.dat", "setup\r\n");
  EXPECT_EQ(read(dir / "PCB/HOPGAT.DAT"), "setup\r\n");
  // Emptying the file that the name matches keeps its spelling.
  dir.write("dorinfo1.def", std::string(5000, 'x'));
  create(dir / "DORINFO1.DEF", "new\r\n");
  EXPECT_EQ(dir.read("dorinfo1.def"), "new\r\n");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"PCB", "dorinfo1.def"}));
}

TEST_F(WindowsFileSystemTest, NamesAreCodePage437Bytes) {
  create(dir /
             "\x81"
             "BER.TXT",
         "u");  // 81h is u with diaeresis in code page 437
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.path()) / L"\u00FC"
                                                                          L"ber.txt"));
  EXPECT_EQ(read(dir / "\x9A"
                       "BER.TXT"),
            "u");  // and 9Ah its capital, the same file
}

TEST_F(WindowsFileSystemTest, FailuresHaveTheCodesOfEveryHost) {
  dir.make_dir("DIR");
  struct Case {
    const char* what;
    std::string name;
    bool write;
    IoFailure failure;
  };
  const Case cases[] = {
      {"missing file", dir / "NONE.DAT", false, IoFailure::FileNotFound},
      {"missing directory", dir / "NONE/X.DAT", false, IoFailure::PathNotFound},
      {"missing directory, writing", dir / "NONE/X.DAT", true, IoFailure::PathNotFound},
      {"empty name", "", false, IoFailure::BadFileName},
      {"wildcard", dir / "PCB?.DAT", false, IoFailure::BadFileName},
      {"bar", "PCB|SYS", true, IoFailure::BadFileName},
      {"control character", "A\tB", true, IoFailure::BadFileName},
      {"stream colon", dir / "FILE.DAT:stream", true, IoFailure::BadFileName},
      {"directory", dir / "DIR", false, IoFailure::PathFileAccessError},
      {"directory, writing", dir / "dir", true, IoFailure::PathFileAccessError},
      {"drive alone", "C:\\", false, IoFailure::PathFileAccessError},
      {"device name", "NUL", true, IoFailure::PathFileAccessError},
      {"console", "CON", false, IoFailure::PathFileAccessError},
      {"device name with extension", dir / "nul.txt", true, IoFailure::PathFileAccessError},
      {"serial port as a file", "COM1", true, IoFailure::PathFileAccessError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of([&] {
                if (c.write) {
                  files.create(c.name);
                } else {
                  files.open_read(c.name);
                }
              }),
              c.failure)
        << c.what;
  }
}

TEST_F(WindowsFileSystemTest, ReplacementTakesThePlaceOfTheFileOnlyWhenCommitted) {
  dir.write("HOPGAT.LOG", "old\r\n");
  dir.write("PART", "part\r\n");
  {
    auto replacement = files.replace(dir / "hopgat.log");
    replacement->append_file(dir / "part");
    EXPECT_EQ(failure_of([&] { replacement->append_file(dir / "NONE"); }), IoFailure::FileNotFound);
    // Not committed: the old file stays.
  }
  EXPECT_EQ(dir.read("HOPGAT.LOG"), "old\r\n");
  {
    auto replacement = files.replace(dir / "hopgat.log");
    replacement->append_file(dir / "PART");
    replacement->append_file(dir / "HOPGAT.LOG");
    replacement->commit();
  }
  EXPECT_EQ(dir.read("HOPGAT.LOG"), "part\r\nold\r\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".hopgate-"), std::string::npos)
        << entry.path();
  }
  dir.make_dir("LOGDIR");
  EXPECT_EQ(failure_of([&] { files.replace(dir / "LOGDIR"); }), IoFailure::PathFileAccessError);
}

// The earlier file kept under a second name: put back after its name was replaced (the same
// file, as its file index shows), and gone without a trace when let go; nothing for a missing
// file, and a directory refused.
TEST_F(WindowsFileSystemTest, KeptFileComesBackAsItWasAndGoesWhenLetGo) {
  const auto names = [&] {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      found.insert(entry.path().filename().string());
    }
    return found;
  };
  const auto file_index = [&](const std::string& name) {
    HANDLE handle = ::CreateFileW(wide_from_oem(dir / name).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(::GetFileInformationByHandle(handle, &info));
    ::CloseHandle(handle);
    return (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  };
  dir.write("hopgat.dat", "earlier\r\n");
  const unsigned long long before = file_index("hopgat.dat");
  {
    std::unique_ptr<KeptFile> kept = files.keep(dir / "HOPGAT.DAT");
    ASSERT_NE(kept, nullptr);
    auto replacement = files.replace(dir / "HOPGAT.DAT");
    replacement->write("new\r\n");
    replacement->commit();
    EXPECT_EQ(dir.read("hopgat.dat"), "new\r\n");
    kept->restore();
  }
  EXPECT_EQ(dir.read("hopgat.dat"), "earlier\r\n");
  EXPECT_EQ(file_index("hopgat.dat"), before);
  EXPECT_EQ(names(), std::set<std::string>{"hopgat.dat"});
  {
    std::unique_ptr<KeptFile> kept = files.keep(dir / "hopgat.dat");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(names().size(), 2U);
  }
  EXPECT_EQ(names(), std::set<std::string>{"hopgat.dat"});
  EXPECT_EQ(files.keep(dir / "none"), nullptr);
  dir.make_dir("LOGDIR");
  EXPECT_EQ(failure_of([&] { files.keep(dir / "LOGDIR"); }), IoFailure::PathFileAccessError);
}

// A pin reads and replaces its file only while its entry holds it: another file moved over it,
// or a file made where there was none, is left as it is.
TEST_F(WindowsFileSystemTest, PinnedFileIsReadAndReplacedOnlyWhileItsEntryHoldsIt) {
  for (bool there : {true, false}) {
    SCOPED_TRACE(there ? "log there" : "new log");
    std::filesystem::remove(dir / "HOPGAT.LOG");
    if (there) dir.write("HOPGAT.LOG", "old\r\n");
    dir.write("PART", "part\r\n");
    auto pinned = files.pin(dir / "HOPGAT.LOG");
    EXPECT_EQ(pinned->facts().kind, there ? FileKind::Regular : FileKind::Missing);
    auto replacement = pinned->replace();
    replacement->make_durable();
    replacement->append_file(dir / "PART");
    if (there) {
      replacement->append_pinned(*pinned);
    } else {
      EXPECT_EQ(failure_of([&] { replacement->append_pinned(*pinned); }), IoFailure::FileNotFound);
    }
    replacement->commit();
    EXPECT_EQ(dir.read("HOPGAT.LOG"), there ? "part\r\nold\r\n" : "part\r\n");
  }
  for (bool at_read : {true, false}) {
    SCOPED_TRACE(at_read ? "changed before the read" : "changed before the move");
    dir.write("HOPGAT.LOG", "old\r\n");
    auto pinned = files.pin(dir / "hopgat.log");
    auto replacement = pinned->replace();
    replacement->append_file(dir / "PART");
    const auto change = [&] {
      dir.write("OTHER", "another log\r\n");
      ASSERT_TRUE(::MoveFileExW(wide_from_oem(dir / "OTHER").c_str(),
                                wide_from_oem(dir / "HOPGAT.LOG").c_str(),
                                MOVEFILE_REPLACE_EXISTING));
    };
    if (at_read) change();
    try {
      replacement->append_pinned(*pinned);
      if (!at_read) change();
      replacement->commit();
      ADD_FAILURE() << "replaced a file it did not pin";
    } catch (const PinnedFileChanged& changed) {
      EXPECT_EQ(changed.failure(), IoFailure::PathFileAccessError);
    }
    replacement.reset();
    EXPECT_EQ(dir.read("HOPGAT.LOG"), "another log\r\n");
  }
  std::filesystem::remove(dir / "HOPGAT.LOG");
  auto pinned = files.pin(dir / "HOPGAT.LOG");
  auto replacement = pinned->replace();
  replacement->append_file(dir / "PART");
  dir.write("HOPGAT.LOG", "made meanwhile\r\n");
  EXPECT_THROW(replacement->commit(), PinnedFileChanged);
  replacement.reset();
  EXPECT_EQ(dir.read("HOPGAT.LOG"), "made meanwhile\r\n");
}

// Another file moved over the pinned one before the read: the read itself fails, and no
// byte of the other file reaches the replacement that read it. Looked at again, the pin
// holds the file there now.
TEST_F(WindowsFileSystemTest, PinReadAfterAnotherFileWasMovedOverItFailsAtTheRead) {
  dir.write("HOPGAT.LOG", "old\r\n");
  auto pinned = files.pin(dir / "HOPGAT.LOG");
  dir.write("OTHER", "another log\r\n");
  ASSERT_TRUE(::MoveFileExW(wide_from_oem(dir / "OTHER").c_str(),
                            wide_from_oem(dir / "HOPGAT.LOG").c_str(), MOVEFILE_REPLACE_EXISTING));
  auto out = files.replace(dir / "OUT");
  EXPECT_THROW(out->append_pinned(*pinned), PinnedFileChanged);
  out->write("entry\r\n");
  out->commit();
  EXPECT_EQ(dir.read("OUT"), "entry\r\n");

  EXPECT_EQ(pinned->look_again().kind, FileKind::Regular);
  EXPECT_EQ(pinned->facts().final_name, "HOPGAT.LOG");
  auto again = files.replace(dir / "OUT");
  again->append_pinned(*pinned);
  again->commit();
  EXPECT_EQ(dir.read("OUT"), "another log\r\n");
}

TEST_F(WindowsFileSystemTest, TemporaryFileOfADeadRunIsRemovedAndALiveOnesKept) {
  dir.write("HOPGAT.LOG", "old\r\n");
  // The family of HOPGAT.LOG's temporaries, from one made and dropped.
  std::string family;
  {
    auto probe = files.replace(dir / "HOPGAT.LOG");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".hopgate-")) family = name.substr(0, 18);
    }
  }
  ASSERT_EQ(family.size(), 18U) << "no temporary seen";
  // No process has this number; this test's own process is alive.
  const std::string dead = family + "4000000000-0.tmp";
  const std::string alive = family + std::to_string(::GetCurrentProcessId()) + "-7.tmp";
  dir.write(dead, "left by a killed run");
  dir.write(alive, "being written");
  auto replacement = files.replace(dir / "hopgat.log");  // the same family in any case
  EXPECT_FALSE(dir.exists(dead));
  EXPECT_TRUE(dir.exists(alive));
}

TEST_F(WindowsFileSystemTest, RemoveTakesAFileAndRefusesWhatIsNone) {
  dir.write("HOPLOG.WAI", "x");
  dir.make_dir("DIR");
  files.remove(dir / "hoplog.wai");
  EXPECT_FALSE(dir.exists("HOPLOG.WAI"));
  EXPECT_EQ(failure_of([&] { files.remove(dir / "HOPLOG.WAI"); }), IoFailure::FileNotFound);
  EXPECT_EQ(failure_of([&] { files.remove(dir / "DIR"); }), IoFailure::PathFileAccessError);
  // A read-only file is refused, and keeps its name and content.
  dir.write("KEPT.TXT", "kept");
  ASSERT_TRUE(
      ::SetFileAttributesW(wide_from_oem(dir / "KEPT.TXT").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(failure_of([&] { files.remove(dir / "KEPT.TXT"); }), IoFailure::PermissionDenied);
  EXPECT_EQ(dir.read("KEPT.TXT"), "kept");
  ::SetFileAttributesW(wide_from_oem(dir / "KEPT.TXT").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another process that looks at a file at the moment it is removed (another node checking its
// log name) holds a handle to it for that moment: the name is free at once all the same, for
// the next copy to make anew.
TEST_F(WindowsFileSystemTest, RemovedNameCanBeMadeAgainWhileTheFileIsStillOpenElsewhere) {
  dir.write("HOPLOG.HOL", "kept");
  HANDLE looking = ::CreateFileW(wide_from_oem(dir / "HOPLOG.HOL").c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(looking, INVALID_HANDLE_VALUE);
  files.remove(dir / "hoplog.hol");
  EXPECT_EQ(failure_of([&] { files.remove(dir / "HOPLOG.HOL"); }), IoFailure::FileNotFound);
  {
    auto replacement = files.replace(dir / "hoplog.hol");
    replacement->write("new");
    replacement->commit();
  }
  EXPECT_EQ(read(dir / "HOPLOG.HOL"), "new");
  ::CloseHandle(looking);
  EXPECT_EQ(read(dir / "HOPLOG.HOL"), "new");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::set<std::string>{"hoplog.hol"});
}

// The users that the access list of the file at `path` lets in (string SIDs, one an entry).
std::set<std::string> users_let_in(const std::string& path) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::set<std::string> users;
  if (::GetNamedSecurityInfoW(wide_from_oem(path).c_str(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                              &descriptor) != ERROR_SUCCESS) {
    ADD_FAILURE() << "no security descriptor: " << path;
    return users;
  }
  for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(acl, i, &ace)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    LPWSTR text = nullptr;
    ::ConvertSidToStringSidW(&allowed->SidStart, &text);
    users.insert(text == nullptr ? "?" : oem_from_wide(text));
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return users;
}

constexpr const char* kSystem = "S-1-5-18";

std::string current_user() {
  HANDLE token = nullptr;
  std::vector<unsigned char> user(256);
  DWORD size = 0;
  LPWSTR text = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    ::GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size);
    ::CloseHandle(token);
    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
  }
  std::string sid = text == nullptr ? "" : oem_from_wide(text);
  ::LocalFree(text);
  return sid;
}

TEST_F(WindowsFileSystemTest, TemporaryIsOwnerOnlyAndAReplacedFileKeepsItsAttributes) {
  dir.write("HOPGAT.LOG", "old\r\n");
  const std::wstring log = wide_from_oem(dir / "HOPGAT.LOG");
  ASSERT_TRUE(::SetFileAttributesW(log.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // Named as the door names its files, in the current directory.
  const testing::CurrentDirectory door(dir.path());
  {
    auto replacement = files.replace("hopgat.log");
    replacement->write("new\r\n");
    std::string temporary;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".hopgate-")) temporary = dir / name;
    }
    ASSERT_FALSE(temporary.empty()) << "no temporary seen";
    // This user alone; Wine, which reads the list back from the file's Unix mode, names the
    // system as well. Nothing handed down from the directory (Everyone, Users, ...).
    std::set<std::string> let_in = users_let_in(temporary);
    EXPECT_EQ(let_in.erase(current_user()), 1U);
    let_in.erase(kSystem);
    EXPECT_EQ(let_in, std::set<std::string>{});
    replacement->commit();
  }
  EXPECT_EQ(read(dir / "HOPGAT.LOG"), "new\r\n");
  const DWORD attributes = ::GetFileAttributesW(log.c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0U) << std::hex << attributes;

  // A new name, once in place, lets in whom its directory lets in: not this user alone.
  {
    auto replacement = files.replace("DORINFO1.DEF");
    replacement->write("drop\r\n");
    replacement->commit();
  }
  std::set<std::string> let_in = users_let_in(dir / "DORINFO1.DEF");
  let_in.erase(current_user());
  let_in.erase(kSystem);
  EXPECT_NE(let_in, std::set<std::string>{});
  EXPECT_EQ(
      ::GetFileAttributesW(wide_from_oem(dir / "DORINFO1.DEF").c_str()) & FILE_ATTRIBUTE_HIDDEN,
      0U);
}

}  // namespace
}  // namespace hopgate
