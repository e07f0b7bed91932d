// Whole-file replacement and removal on the real disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "common/seq_file.h"
#include "host/io_failure.h"
#include "host/posix/posix_file_facts.h"
#include "host/posix/posix_file_system.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;

// Lists bare entry names, hidden ones included and subdirectories not entered. A set makes the
// comparison independent of the order in which the directory is read, and comparing the whole set
// shows a stray temporary or a second spelling as well as a missing file.
std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Bytes of every value, 1Ah and CR LF among them, in a pattern that does not repeat soon.
std::string mixed_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // The fixed start value gives the same bytes on each run for a given size.
  unsigned state = 12345;
  for (char& c : bytes) {
    // Unsigned arithmetic wraps by definition, so the overflow is harmless. The low bits of such a
    // generator repeat quickly (the lowest merely alternates), so the byte is taken from bits 16
    // to 23, whose pattern repeats only after 2^24 bytes, far beyond the 3 MiB used below.
    state = state * 1103515245U + 12345U;
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

// The framework builds a new fixture object for each test, so each one starts with its own
// directory and no test sees the files of another.
class PosixFileOperationsTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  PosixFileSystem files;
};

TEST_F(PosixFileOperationsTest, JoinReplacesTheFileByteForByteAndLeavesNothingElse) {
  // The odd 17 bytes keep the size, 3145745, from being a multiple of any even block size, so the
  // copy has to handle a short last piece.
  const std::string big = mixed_bytes(3 * 1024 * 1024 + 17);
  dir.write("Log.TXT", "old log\r\n");
  // This source ends in 1Ah without a line end. The bytes of b must follow it directly: a copy
  // that took 1Ah for the end of the text, or that converted CR LF, would fail the comparison.
  dir.write("A", "entry\r\n\x1A");
  dir.write("b", big);
  // The names asked for here and in the appends differ in case from those on disk. The final
  // listing shows that the existing spelling was used and no second file was made.
  auto replacement = files.replace(dir / "LOG.txt");
  replacement->append_file(dir / "a");
  replacement->append_file(dir / "B");
  EXPECT_EQ(dir.read("Log.TXT"), "old log\r\n");  // nothing changes before the commit
  replacement->commit();
  EXPECT_EQ(dir.read("Log.TXT"), "entry\r\n\x1A" + big);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"A", "Log.TXT", "b"}));
}

TEST_F(PosixFileOperationsTest, DroppedReplacementLeavesTheOldFileAndNoTemporary) {
  dir.write("log", "old");
  dir.write("a", "new");
  {
    // The replacement goes out of scope without a commit, so its destructor has to do the clean-up
    // checked after the block.
    auto replacement = files.replace(dir / "log");
    replacement->append_file(dir / "a");
    EXPECT_EQ(names_in(dir.path()).size(), 3U);  // the temporary file, beside the log
  }
  EXPECT_EQ(dir.read("log"), "old");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a", "log"}));
}

// The earlier file kept under a second name: put back whole after its name was replaced (the
// same file, with its mode), not taken by the clean-up of another replacement meanwhile, and
// gone without a trace when let go.
TEST_F(PosixFileOperationsTest, KeptFileComesBackAsItWasAndGoesWhenLetGo) {
  dir.write("hopgat.dat", "earlier\r\n");
  ::chmod((dir / "hopgat.dat").c_str(), 0640);
  struct stat before {};
  ASSERT_EQ(::stat((dir / "hopgat.dat").c_str(), &before), 0);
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
  struct stat after {};
  ASSERT_EQ(::stat((dir / "hopgat.dat").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640U);
  EXPECT_EQ(after.st_nlink, 1U);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"hopgat.dat"});
  {
    std::unique_ptr<KeptFile> kept = files.keep(dir / "hopgat.dat");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(names_in(dir.path()).size(), 2U);
  }
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"hopgat.dat"});
  EXPECT_EQ(dir.read("hopgat.dat"), "earlier\r\n");
}

TEST_F(PosixFileOperationsTest, KeepGivesNothingForAMissingFileAndRefusesAnythingButAFile) {
  EXPECT_EQ(files.keep(dir / "none"), nullptr);
  dir.make_dir("LOGS");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const char* name : {"LOGS", "fifo"}) {
    try {
      files.keep(dir / name);
      ADD_FAILURE() << name << " kept";
    } catch (const IoError& error) {
      EXPECT_EQ(error.failure(), IoFailure::PathFileAccessError) << name;
    }
  }
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"LOGS", "fifo"}));
}

// A directory where a file to append is meant, as a keep file that was made a directory: the
// failure names it, not the file being written.
TEST_F(PosixFileOperationsTest, DirectoryToAppendIsRefusedUnderItsOwnName) {
  dir.make_dir("hoplog.hol");
  auto replacement = files.replace(dir / "log");
  // FAIL returns from the test, so an append that succeeds is reported rather than passing
  // silently through the handler.
  try {
    replacement->append_file(dir / "hoplog.hol");
    FAIL() << "appended";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::PathFileAccessError);
    EXPECT_EQ(error.subject(), dir / "hoplog.hol");
  }
}

TEST_F(PosixFileOperationsTest, MissingSourceOrDirectoryIsReportedAsMissing) {
  // The two failures differ in what is absent: "none" lacks only the file, "nodir/none" lacks its
  // directory too. Both appends use one replacement, so a refused append must leave it able to
  // take another call.
  auto replacement = files.replace(dir / "log");
  try {
    replacement->append_file(dir / "none");
    FAIL();
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::FileNotFound);
  }
  try {
    replacement->append_file(dir / "nodir/none");
    FAIL();
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::PathNotFound);
  }
}

// The temporary file that a replacement in progress has made in `directory`.
std::string temporary_in(const std::string& directory) {
  // Gives the first match in name order, or an empty string when there is none, so a caller that
  // wants the name of a particular temporary must have no other one in the directory.
  for (const std::string& name : names_in(directory)) {
    if (name.starts_with(".hopgate-")) return name;
  }
  return {};
}

// The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID and
// sticky. A failed stat gives 0, which matches none of the modes expected below. Links are
// followed.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Sets the file mode mask for one test.
class Umask {
 public:
  // umask sets the new mask and returns the old one in a single call. The mask belongs to the
  // whole process, so the destructor puts it back even when an ASSERT leaves the test early; a
  // copy would restore it a second time.
  explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
  ~Umask() { ::umask(previous_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t previous_;
};

TEST_F(PosixFileOperationsTest, TemporaryIsOwnerOnlyUntilItTakesItsFinalMode) {
  Umask mask(022);
  dir.write("kept", "old");
  ::chmod((dir / "kept").c_str(), 0640);
  dir.write("script", "#!/bin/sh\n");
  ::chmod((dir / "script").c_str(), 0775);
  struct Case {
    const char* target;
    const char* appended;  // nullptr: only written
    mode_t mode;
  };
  // With mask 022, "kept" exists and keeps its own 0640. "copy" is new and takes the mode of its
  // source less the mask, 0775 to 0755. "text" has neither and gets 0666 less the mask, 0644.
  // "joined" takes 0640 from "kept", which the mask does not alter; it relies on the first row
  // having left that mode in place.
  for (const Case& c : {Case{"kept", nullptr, 0640}, Case{"copy", "script", 0755},
                        Case{"text", nullptr, 0644}, Case{"joined", "kept", 0640}}) {
    SCOPED_TRACE(c.target);
    auto replacement = files.replace(dir / c.target);
    if (c.appended != nullptr) replacement->append_file(dir / c.appended);
    replacement->write("line\r\n");
    const std::string temp = temporary_in(dir.path());
    ASSERT_FALSE(temp.empty());
    // Checked after the content is written, so even a file that will end up readable by others is
    // closed to them until the commit.
    EXPECT_EQ(mode_of(dir / temp), 0600U);
    replacement->commit();
    EXPECT_EQ(mode_of(dir / c.target), c.mode);
    EXPECT_EQ(temporary_in(dir.path()), "");
  }
}

TEST_F(PosixFileOperationsTest, RootKeepsTheOwnerAndGroupOfTheFileReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  dir.write("log", "old");
  // The owner is changed before the mode, since chown may clear the set-group-ID bit that 02640
  // carries and the replacement is expected to keep.
  ASSERT_EQ(::chown((dir / "log").c_str(), 1234, 5678), 0);
  ::chmod((dir / "log").c_str(), 02640);
  auto replacement = files.replace(dir / "LOG");
  replacement->write("new");
  replacement->commit();
  struct stat st {};
  ASSERT_EQ(::stat((dir / "log").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234U);
  EXPECT_EQ(st.st_gid, 5678U);
  EXPECT_EQ(st.st_mode & 07777, 02640U);
  EXPECT_EQ(dir.read("log"), "new");
}

TEST_F(PosixFileOperationsTest, ExistingFileInAnotherCaseKeepsItsSpelling) {
  dir.write("dorinfo1.def", "old");
  auto replacement = files.replace(dir / "DORINFO1.DEF");
  replacement->write("new\r\n");
  replacement->commit();
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"dorinfo1.def"}));
  EXPECT_EQ(dir.read("dorinfo1.def"), "new\r\n");
}

TEST_F(PosixFileOperationsTest, PlantedNamesAreFollowedOnlyToARegularFile) {
  struct Case {
    const char* name;
    std::function<void(const testing::TempDir&)> plant;
    bool replaced;  // else refused with PathFileAccessError
  };
  const auto make_fifo = [](const testing::TempDir& d, const char* name) {
    ASSERT_EQ(::mkfifo((d / name).c_str(), 0644), 0);
  };
  const std::vector<Case> cases = {
      {"link_to_file",
       [](const testing::TempDir& d) { fs::create_symlink(d / "other/real", d / "door/FILE"); },
       true},
      {"link_to_link_to_file",
       [](const testing::TempDir& d) {
         fs::create_symlink(d / "other/real", d / "other/hop");
         fs::create_symlink(d / "other/hop", d / "door/FILE");
       },
       true},
      {"dangling_link",
       [](const testing::TempDir& d) { fs::create_symlink(d / "other/none", d / "door/FILE"); },
       false},
      {"link_loop",
       [](const testing::TempDir& d) { fs::create_symlink(d / "door/FILE", d / "door/FILE"); },
       false},
      {"link_to_directory",
       [](const testing::TempDir& d) { fs::create_symlink(d / "other", d / "door/FILE"); }, false},
      {"link_to_device",
       [](const testing::TempDir& d) { fs::create_symlink("/dev/null", d / "door/FILE"); }, false},
      {"link_to_fifo",
       [&](const testing::TempDir& d) {
         make_fifo(d, "other/fifo");
         fs::create_symlink(d / "other/fifo", d / "door/FILE");
       },
       false},
      {"directory", [](const testing::TempDir& d) { d.make_dir("door/FILE"); }, false},
      {"fifo", [&](const testing::TempDir& d) { make_fifo(d, "door/FILE"); }, false},
      {"socket",
       [](const testing::TempDir& d) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string path = d / "door/FILE";
         ASSERT_LT(path.size(), sizeof address.sun_path);
         path.copy(address.sun_path, path.size());
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir d;
    d.make_dir("door");
    d.make_dir("other");
    d.write("other/real", "outside");
    c.plant(d);
    const std::set<std::string> door_before = names_in(d / "door");
    const std::set<std::string> other_before = names_in(d / "other");
    // A pin sees the same: the regular file a link leads to, or the kind of anything else,
    // which it can neither read nor replace.
    auto pinned = files.pin(d / "door/file");
    EXPECT_EQ(pinned->facts().kind == FileKind::Regular, c.replaced);
    if (!c.replaced) {
      EXPECT_NE(pinned->facts().kind, FileKind::Missing);
      EXPECT_THROW(pinned->replace(), IoError);
    }
    try {
      auto replacement = files.replace(d / "door/file");
      replacement->write("new");
      replacement->commit();
      EXPECT_TRUE(c.replaced) << "written through";
    } catch (const IoError& error) {
      EXPECT_FALSE(c.replaced) << error.what();
      EXPECT_EQ(error.failure(), IoFailure::PathFileAccessError);
    }
    EXPECT_EQ(names_in(d / "door"), door_before);
    EXPECT_EQ(names_in(d / "other"), other_before);
    EXPECT_EQ(d.read("other/real"), c.replaced ? "new" : "outside");
    if (c.replaced) {
      EXPECT_TRUE(fs::is_symlink(d / "door/FILE"));
    }
  }
}

// A pin keeps to the entry it found: a link put in its place, another file renamed over it,
// or a file made where there was none, is neither read nor replaced, and is left as it was.
TEST_F(PosixFileOperationsTest, PinnedEntryIsReadAndReplacedOnlyWhileItHoldsWhatWasPinned) {
  struct Case {
    const char* name;
    bool log_there;
    std::function<void(const testing::TempDir&)> change;  // nullptr: nothing changes
  };
  // The link is made under a spare name and renamed into place, because creating it directly would
  // fail where LOG exists. The rename moves the link itself, and works whether or not there is a
  // log to replace.
  const auto swap_in_link = [](const testing::TempDir& d) {
    fs::create_symlink(d / "door/HOPGAT.DAT", d / "logs/swap");
    fs::rename(d / "logs/swap", d / "logs/LOG");
  };
  const std::vector<Case> cases = {
      {"unchanged", true, nullptr},
      {"new_log_unchanged", false, nullptr},
      {"link_to_an_own_file_renamed_over_it", true, swap_in_link},
      {"link_to_an_own_file_where_there_was_none", false, swap_in_link},
      {"another_file_renamed_over_it", true,
       [](const testing::TempDir& d) {
         d.write("logs/swap", "another log");
         fs::rename(d / "logs/swap", d / "logs/LOG");
       }},
      {"removed", true, [](const testing::TempDir& d) { fs::remove(d / "logs/LOG"); }},
  };
  for (const Case& c : cases) {
    // Each change is tried at two moments: before the pinned content is read, and after the read
    // but before the commit. The second would slip through if only the read checked the entry.
    for (bool at_read : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (at_read ? " before the read" : " before the commit"));
      testing::TempDir d;
      d.make_dir("door");
      d.make_dir("logs");
      d.write("door/HOPGAT.DAT", "setup");
      d.write("entry", "entry\r\n");
      if (c.log_there) d.write("logs/LOG", "old log");
      auto pinned = files.pin(d / "logs/LOG");
      PosixFileInspector inspector;
      EXPECT_EQ(pinned->facts().kind, c.log_there ? FileKind::Regular : FileKind::Missing);
      // The identities must agree for a missing log too, where both sides describe an absent file.
      EXPECT_EQ(pinned->facts().identity, inspector.inspect(d / "logs/LOG").identity);
      auto replacement = pinned->replace();
      replacement->append_file(d / "entry");
      // The log's directory, the temporary being written left out.
      const auto listing = [&](bool with_temporaries) {
        std::map<std::string, std::string> entries;
        for (const std::string& name : names_in(d / "logs")) {
          if (!with_temporaries && name.starts_with(".hopgate-")) continue;
          entries[name] = fs::is_symlink(d / ("logs/" + name))
                              ? "-> " + fs::read_symlink(d / ("logs/" + name)).string()
                              : d.read("logs/" + name);
        }
        return entries;
      };
      std::map<std::string, std::string> after_change;
      // The state is recorded straight after the change, leaving out the temporary that is still
      // being written, to be compared once that is gone.
      const auto change = [&] {
        c.change(d);
        after_change = listing(false);
      };
      if (c.change && at_read) change();
      // A log that was missing when pinned has nothing to append, so FileNotFound is let pass and
      // the commit decides: the new log is then just "entry\r\n". Other failures go on to the
      // caller. With a change before the read, either the append or the commit may be the one to
      // throw.
      const auto read_then_commit = [&] {
        try {
          replacement->append_pinned(*pinned);
        } catch (const IoError& error) {
          if (error.failure() != IoFailure::FileNotFound) throw;
        }
        if (c.change && !at_read) change();
        replacement->commit();
      };
      if (c.change == nullptr) {
        read_then_commit();
        EXPECT_EQ(d.read("logs/LOG"), c.log_there ? "entry\r\nold log" : "entry\r\n");
        continue;
      }
      EXPECT_THROW(read_then_commit(), PinnedFileChanged);
      // The replacement outlives the exception and still owns its temporary, so it is dropped
      // before the listing that includes temporaries.
      replacement.reset();
      EXPECT_EQ(d.read("door/HOPGAT.DAT"), "setup");
      // The temporary is gone, and the entry holds what the change left there.
      EXPECT_EQ(listing(true), after_change);
    }
  }
}

// Another file renamed over the pinned one before the read: the read itself fails, and no
// byte of the other file reaches the replacement that read it.
TEST_F(PosixFileOperationsTest, PinReadAfterAnotherFileWasRenamedOverItFailsAtTheRead) {
  dir.write("LOG", "old log");
  auto pinned = files.pin(dir / "LOG");
  dir.write("swap", "another log");
  fs::rename(dir / "swap", dir / "LOG");
  auto out = files.replace(dir / "OUT");
  EXPECT_THROW(out->append_pinned(*pinned), PinnedFileChanged);
  out->write("entry");
  out->commit();
  EXPECT_EQ(dir.read("OUT"), "entry");
}

// Looked at again, a pin holds what its entry holds now, in the directory it pinned, whatever
// the name leads to by then; a link put in the entry's place is not followed.
TEST_F(PosixFileOperationsTest, PinLookedAtAgainHoldsWhatItsEntryHoldsNow) {
  dir.make_dir("logs");
  dir.make_dir("elsewhere");
  dir.write("logs/LOG", "old log");
  dir.write("elsewhere/LOG", "elsewhere");
  auto pinned = files.pin(dir / "logs/LOG");
  fs::rename(dir / "logs", dir / "logs.old");
  fs::create_symlink(dir / "elsewhere", dir / "logs");
  dir.write("logs.old/swap", "replaced by a run");
  fs::rename(dir / "logs.old/swap", dir / "logs.old/LOG");
  PosixFileInspector inspector;
  EXPECT_EQ(pinned->look_again().identity, inspector.inspect(dir / "logs.old/LOG").identity);
  auto out = files.replace(dir / "OUT");
  out->append_pinned(*pinned);
  out->commit();
  EXPECT_EQ(dir.read("OUT"), "replaced by a run");

  fs::remove(dir / "logs.old/LOG");
  EXPECT_EQ(pinned->look_again().kind, FileKind::Missing);
  fs::create_symlink(dir / "elsewhere/LOG", dir / "logs.old/LOG");
  EXPECT_EQ(pinned->look_again().kind, FileKind::Other);
  EXPECT_EQ(pinned->place(), nullptr);
  try {
    pinned->replace();
    ADD_FAILURE() << "a pin of a link was replaced";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::PathFileAccessError);
  }
  EXPECT_EQ(dir.read("elsewhere/LOG"), "elsewhere");
}

// A link on the way is followed only when this run's user or root made it: one of another
// user, at the end or on a directory of the way, is told for what it is and never written
// through, by a pin or a replacement. A followed link tells the last name of its target.
TEST_F(PosixFileOperationsTest, LinksOfAnotherUserAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  constexpr uid_t kOther = 65534;
  dir.make_dir("secret");
  dir.make_dir("shared");
  dir.write("secret/FILE", "root's own");
  fs::create_symlink(dir / "secret/FILE", dir / "shared/theirs.log");
  fs::create_symlink(dir / "secret", dir / "shared/theirs");
  fs::create_symlink(dir / "secret/FILE", dir / "shared/mine.log");
  ASSERT_EQ(::lchown((dir / "shared/theirs.log").c_str(), kOther, kOther), 0);
  ASSERT_EQ(::lchown((dir / "shared/theirs").c_str(), kOther, kOther), 0);
  PosixFileInspector inspector;
  for (const char* name : {"shared/theirs.log", "shared/theirs/FILE", "shared/theirs/NEW"}) {
    SCOPED_TRACE(name);
    const std::string link = std::string(name).starts_with("shared/theirs/")
                                 ? dir / "shared/theirs"
                                 : dir / "shared/theirs.log";
    const FileFacts facts = inspector.inspect(dir / name);
    EXPECT_EQ(facts.kind, FileKind::UntrustedLink);
    EXPECT_EQ(facts.untrusted_link, link + ", a link of user 65534");
    EXPECT_EQ(files.pin(dir / name)->facts().kind, FileKind::UntrustedLink);
    EXPECT_EQ(files.pin(dir / name)->place(), nullptr);
    try {
      files.replace(dir / name)->commit();
      ADD_FAILURE() << "written through";
    } catch (const IoError& error) {
      EXPECT_EQ(error.failure(), IoFailure::PathFileAccessError);
    }
  }
  EXPECT_EQ(names_in(dir / "secret"), std::set<std::string>{"FILE"});
  EXPECT_EQ(dir.read("secret/FILE"), "root's own");
  const FileFacts mine = inspector.inspect(dir / "shared/mine.log");
  EXPECT_EQ(mine.kind, FileKind::Regular);
  EXPECT_EQ(mine.final_name, "FILE");
  EXPECT_EQ(files.pin(dir / "shared/mine.log")->facts().final_name, "FILE");
}

// The descriptors of this process that lead to a file whose name has gone.
std::vector<std::string> descriptors_of_removed_files() {
  std::vector<std::string> removed;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && target.ends_with(" (deleted)")) removed.push_back(target);
  }
  return removed;
}

// A file replaced through its pin is held open until the pin goes, so that the file system
// gives its space back then, after the lock a caller holds, and not during the rename; a
// durable replacement leaves the directory's flush to the pin, which may be asked again.
TEST_F(PosixFileOperationsTest, FileReplacedThroughItsPinIsHeldUntilThePinGoes) {
  dir.write("LOG", "old log");
  dir.write("entry", "entry\r\n");
  const std::string log_path = dir / "LOG";
  // Nothing of the kind may be open beforehand, or the single descriptor expected later could not
  // be put down to the pin.
  ASSERT_TRUE(descriptors_of_removed_files().empty());
  {
    auto pinned = files.pin(log_path);
    auto replacement = pinned->replace();
    replacement->make_durable();
    replacement->append_file(dir / "entry");
    replacement->append_pinned(*pinned);
    replacement->commit();
    // With the replacement gone, a descriptor still leading to the old log can belong only to the
    // pin. The rename took that file's name, which is why it is listed as deleted although a new
    // LOG stands at the same path.
    replacement.reset();
    EXPECT_EQ(dir.read("LOG"), "entry\r\nold log");
    EXPECT_EQ(descriptors_of_removed_files(), std::vector<std::string>{log_path + " (deleted)"});
    EXPECT_NO_THROW(pinned->flush_directory());
    EXPECT_NO_THROW(pinned->flush_directory());
  }
  EXPECT_TRUE(descriptors_of_removed_files().empty());
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"LOG", "entry"}));
}

TEST_F(PosixFileOperationsTest, TemporaryNameIsShortWhateverTheTarget) {
  // 255 bytes is the usual limit for one name, so a temporary named by adding to the target's name
  // could not be created. The form used here has 30 characters: the 18 of the family, 8 digits and
  // ".tmp".
  const std::string longest(255, 'L');
  dir.write(longest, "old");
  auto replacement = files.replace(dir / longest);
  replacement->write("new");
  const std::string temp = temporary_in(dir.path());
  EXPECT_LE(temp.size(), 32U);
  replacement->commit();
  EXPECT_EQ(dir.read(longest), "new");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{longest}));
}

TEST_F(PosixFileOperationsTest, TemporariesOfKilledRunsAreRemovedLiveOnesKept) {
  dir.write("LOG", "old");
  dir.write("OTHER", "other");
  std::string family;  // ".hopgate-FFFFFFFF-", as replacements of LOG name their temporaries
  std::string other_family;
  {
    auto probe = files.replace(dir / "LOG");
    // The 18 characters are ".hopgate-" (9), eight digits and a hyphen. Each probe is dropped at
    // the end of its block and takes its temporary with it, so the second lookup cannot find the
    // first one's.
    family = temporary_in(dir.path()).substr(0, 18);
  }
  {
    auto probe = files.replace(dir / "OTHER");
    other_family = temporary_in(dir.path()).substr(0, 18);
  }
  ASSERT_EQ(family.size(), 18U);
  ASSERT_NE(family, other_family);
  // Of the five names planted, only this one should go. The live one is locked, the third belongs
  // to replacements of OTHER, and the last two have nine and seven digits where eight are
  // expected.
  const std::string abandoned = family + "0badf00d.tmp";
  const std::string live = family + "00c0ffee.tmp";
  const std::string other = other_family + "0badf00d.tmp";
  // Names of the family's form but for the length of their random part are no temporaries.
  const std::string longer = family + "0badf00d0.tmp";
  const std::string shorter = family + "badf00d.tmp";
  for (const std::string& name : {abandoned, live, other, longer, shorter}) dir.write(name, "half");
  // A writer elsewhere holds its temporary locked; a lock on another open file of it counts
  // against this process too.
  const int held = ::open((dir / live).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // LOCK_NB makes a lock that cannot be had fail at once instead of hanging the test.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  auto replacement = files.replace(dir / "LOG");
  replacement->write("new");
  replacement->commit();
  ::close(held);
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{"LOG", "OTHER", live, other, longer, shorter}));
  EXPECT_EQ(dir.read("LOG"), "new");
}

// Another user of the directory makes the temporary's name, as a link to a file of theirs,
// between the clean-up and the creation: that name is never opened, and another is made.
TEST_F(PosixFileOperationsTest, TemporaryNameTakenInTheMeantimeIsNeverWrittenThrough) {
  dir.write("LOG", "old");
  dir.write("victim", "not the log's");
  std::string family;
  {
    auto probe = files.replace(dir / "LOG");
    family = temporary_in(dir.path()).substr(0, 18);
  }
  ASSERT_EQ(family.size(), 18U);
  std::vector<std::uint32_t> given;
  // The function passed in supplies the random part of the temporary's name, which puts the test
  // exactly at the moment between choosing a name and creating the file. The first call returns
  // 0xbeef, after planting the name that it makes, "0000beef"; the second returns 0xf00d, which is
  // free.
  PosixFileSystem planted_on([&]() -> std::uint32_t {
    given.push_back(given.empty() ? 0xbeefU : 0xf00dU);
    // A hard link looks like any regular file, so refusing symbolic links would not be enough:
    // opening the name for writing would reach the victim's content. The creation has to fail when
    // the name exists.
    if (given.size() == 1) fs::create_hard_link(dir / "victim", dir / (family + "0000beef.tmp"));
    return given.back();
  });
  auto replacement = planted_on.replace(dir / "LOG");
  replacement->write("new");
  replacement->commit();
  // Exactly two values were drawn: the taken name was given up after one attempt and the next one
  // served.
  EXPECT_EQ(given, (std::vector<std::uint32_t>{0xbeefU, 0xf00dU}));
  EXPECT_EQ(dir.read("LOG"), "new");
  EXPECT_EQ(dir.read("victim"), "not the log's");
  EXPECT_EQ(dir.read(family + "0000beef.tmp"), "not the log's");
}

TEST_F(PosixFileOperationsTest, WritesAndAppendsKeepTheirOrder) {
  dir.write("a", "<a>");
  auto replacement = files.replace(dir / "out");
  replacement->write("1");
  replacement->append_file(dir / "a");
  replacement->write("2");
  // A large block between one-character writes shows whether buffered small writes, direct large
  // ones and file copies all reach the file in the order of the calls.
  replacement->write(std::string(100 * 1024, 'x'));
  replacement->write("3");
  replacement->commit();
  EXPECT_EQ(dir.read("out"), "1<a>2" + std::string(100 * 1024, 'x') + "3");
}

TEST_F(PosixFileOperationsTest, ReplacementChannelPutsItsLinesInPlaceOnCloseOnly) {
  dir.write("report", "old\r\n");
  {
    // This channel is never closed, only destroyed, and its line must be lost. Closing is what
    // commits, as the second channel shows.
    SeqFile dropped = open_replacement(files, dir / "REPORT");
    write_line(dropped, "half");
  }
  EXPECT_EQ(dir.read("report"), "old\r\n");
  SeqFile file = open_replacement(files, dir / "REPORT");
  write_line(file, "one");
  write_line(file, "");
  EXPECT_EQ(dir.read("report"), "old\r\n");
  close(file);
  EXPECT_EQ(dir.read("report"), "one\r\n\r\n");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"report"}));
}

TEST_F(PosixFileOperationsTest, FullDiskLeavesTheOldFileWhole) {
  dir.make_dir("small");
  testing::SmallDisk disk(dir / "small", 512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string old = mixed_bytes(100 * 1024);
  dir.write("small/log", old);
  // The source lies outside the small disk and takes none of its space. The temporary is made
  // beside the log, so the copy is what runs out of room.
  dir.write("a", mixed_bytes(200 * 1024));
  disk.fill("filler", 64 * 1024);
  {
    // The block drops the failed replacement before the directory is listed, so the listing also
    // shows that the partial temporary was removed.
    auto replacement = files.replace(dir / "small/log");
    try {
      replacement->append_file(dir / "a");
      FAIL() << "the copy fitted";
    } catch (const IoError& error) {
      EXPECT_EQ(error.failure(), IoFailure::DiskFull);
    }
  }
  EXPECT_EQ(dir.read("small/log"), old);
  EXPECT_EQ(names_in(dir / "small"), (std::set<std::string>{"filler", "log"}));
}

TEST_F(PosixFileOperationsTest, RemoveFindsTheNameWithoutRegardToCase) {
  dir.write("hoplog.WAI", "entry");
  files.remove(dir / "HOPLOG.wai");
  EXPECT_FALSE(dir.exists("hoplog.WAI"));
  try {
    // The name is already gone, so a second removal must be reported as FileNotFound and not pass
    // as done.
    files.remove(dir / "hoplog.wai");
    FAIL();
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::FileNotFound);
  }
}

// The mark: made with its bytes and owner-only whatever the file mode mask; an existing
// regular file of that name kept as it is; anything else under the name, in any case, refused
// with nothing made or written through it.
TEST_F(PosixFileOperationsTest, MarkIsOwnerOnlyKeptWhenThereAndNeverWrittenThroughALink) {
  // With an empty mask no permission bit is held back, so 0600 can only come from the mode the
  // mark itself is given.
  const mode_t mask = ::umask(0);
  files.leave_mark(dir / "hopinst.sav", "mark\r\n");
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "hopinst.sav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600U);
  EXPECT_EQ(dir.read("hopinst.sav"), "mark\r\n");
  // Different bytes are put under the name first, so a mark that was written again would show. The
  // second call must succeed and change nothing.
  dir.write("hopinst.sav", "earlier mark\r\n");
  files.leave_mark(dir / "hopinst.sav", "mark\r\n");
  EXPECT_EQ(dir.read("hopinst.sav"), "earlier mark\r\n");
  fs::remove(dir / "hopinst.sav");

  testing::TempDir elsewhere;
  // The links lead into a separate directory, so a file made through one would not show in the
  // listing of dir and is looked for at the target itself.
  const std::string target = elsewhere / "target";
  const std::vector<std::pair<const char*, std::function<void()>>> planted{
      {"link to a file",
       [&] {
         elsewhere.write("target", "theirs");
         fs::create_symlink(target, dir / "hopinst.sav");
       }},
      {"dangling link", [&] { fs::create_symlink(target, dir / "hopinst.sav"); }},
      {"link in another case", [&] { fs::create_symlink(target, dir / "HOPINST.SAV"); }},
      {"directory", [&] { dir.make_dir("hopinst.sav"); }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo((dir / "hopinst.sav").c_str(), 0600), 0); }},
  };
  for (const auto& [what, plant] : planted) {
    // Clears what the first case put there, so that the later links really dangle. Removing a path
    // that does not exist is no error.
    fs::remove_all(target);
    plant();
    const std::set<std::string> before = names_in(dir.path());
    try {
      files.leave_mark(dir / "hopinst.sav", "mark\r\n");
      ADD_FAILURE() << what << ": no failure";
    } catch (const IoError& error) {
      EXPECT_EQ(error.failure(), IoFailure::PathFileAccessError) << what;
    }
    EXPECT_EQ(names_in(dir.path()), before) << what;
    if (std::string(what) == "link to a file") {
      EXPECT_EQ(elsewhere.read("target"), "theirs");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << what;
    }
    // Empties the directory for the next case. remove_all takes away a link itself and leaves what
    // it leads to.
    for (const std::string& name : before) fs::remove_all(dir / name);
  }
}

}  // namespace
}  // namespace hopgate
