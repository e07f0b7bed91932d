// The DOS file host on real files of DOSBox's drive D: (the test's own directory), in a
// fresh directory of 8.3 names for each test.
#include "host/dos/dos_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/dos/dos_path.h"
#include "host/file_facts.h"
#include "host/host_names.h"
#include "host/io_failure.h"
#include "host/setup_probe.h"
#include "tests/support/test_name.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;

// A steps observer that cuts the replacement off at one step, as a reset would: the
// exception leaves every file as that step left it.
struct CutOff {
  ReplacementStep step;
};
class CutAt : public ReplacementSteps {
 public:
  explicit CutAt(std::optional<ReplacementStep> step, std::vector<ReplacementStep>* seen)
      : step_(step), seen_(seen) {}
  void reached(ReplacementStep step, const std::string&) override {
    if (seen_ != nullptr) seen_->push_back(step);
    if (step_ && *step_ == step) throw CutOff{step};
  }

 private:
  std::optional<ReplacementStep> step_;
  std::vector<ReplacementStep>* seen_;
};

class DosFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ignored;
    fs::remove_all("FS", ignored);
    fs::create_directory("FS");
  }

  static std::string host_read(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return "(missing)";
    std::string content;
    char buffer[512];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
      content.append(buffer, count);
    }
    std::fclose(file);
    return content;
  }
  static void host_write(const std::string& name, const std::string& content) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr) << name;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  }
  static std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("FS")) {
      std::string name = entry.path().filename().string();
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string read(DosFileSystem& system, const std::string& name) {
    auto source = system.open_read(name);
    std::string content;
    char buffer[7];  // small, so that reads come in several pieces
    for (std::size_t count; (count = source->read(buffer, sizeof buffer)) > 0;) {
      content.append(buffer, count);
    }
    return content;
  }

  static IoFailure failure_of(const std::function<void()>& action) {
    try {
      action();
    } catch (const IoError& e) {
      return e.failure();
    }
    ADD_FAILURE() << "no failure";
    return IoFailure::InternalError;
  }

  DosFileSystem files{std::make_unique<CutAt>(std::nullopt, nullptr)};
};

TEST_F(DosFileSystemTest, ReplacesAFileThroughEveryStepAndLeavesNoWorkingFile) {
  host_write("FS/DORINFO1.DEF", "old\r\n");
  std::vector<ReplacementStep> seen;
  DosFileSystem observed(std::make_unique<CutAt>(std::nullopt, &seen));
  auto replacement = observed.replace("fs\\dorinfo1.def");
  replacement->write("new ");
  replacement->write(std::string(40000, 'x'));  // more than one buffer's worth
  replacement->commit();
  EXPECT_EQ(host_read("FS/DORINFO1.DEF"), "new " + std::string(40000, 'x'));
  EXPECT_EQ(listing(), std::vector<std::string>{"DORINFO1.DEF"});
  EXPECT_EQ(seen, (std::vector<ReplacementStep>{ReplacementStep::Written, ReplacementStep::OldAside,
                                                ReplacementStep::NewInPlace,
                                                ReplacementStep::OldRemoved}));
}

TEST_F(DosFileSystemTest, ANewFileSkipsSettingTheOldAside) {
  std::vector<ReplacementStep> seen;
  DosFileSystem observed(std::make_unique<CutAt>(std::nullopt, &seen));
  auto replacement = observed.replace("FS/HOPGAT.LOG");
  replacement->write("entry\r\n");
  replacement->commit();
  EXPECT_EQ(host_read("FS/HOPGAT.LOG"), "entry\r\n");
  EXPECT_EQ(seen,
            (std::vector<ReplacementStep>{ReplacementStep::Written, ReplacementStep::NewInPlace,
                                          ReplacementStep::OldRemoved}));
}

TEST_F(DosFileSystemTest, AReplacementDroppedBeforeCommitLeavesTheOldFileAlone) {
  host_write("FS/HOPGAT.DAT", "old\r\n");
  {
    auto replacement = files.replace("FS\\HOPGAT.DAT");
    replacement->write("half");
  }
  EXPECT_EQ(host_read("FS/HOPGAT.DAT"), "old\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"HOPGAT.DAT"});
}

// A replacement cut off after each step, and what the next look at the name finds.
struct CutCase {
  const char* what;
  ReplacementStep step;
  bool had_old;
  std::vector<std::string> left;        // the directory as the cut left it
  std::string found;                    // what the next read of the name gives
  std::vector<std::string> after_look;  // the directory after that read
};

class DosReplacementCutTest : public DosFileSystemTest,
                              public ::testing::WithParamInterface<CutCase> {};

TEST_P(DosReplacementCutTest, TheNextLookFindsTheOldFileOrTheNewOneAndCleansUp) {
  const CutCase& cut = GetParam();
  if (cut.had_old) host_write("FS/USAGE.LOG", "old\r\n");
  DosFileSystem cutting(std::make_unique<CutAt>(cut.step, nullptr));
  auto replacement = cutting.replace("FS\\USAGE.LOG");
  replacement->write("new\r\n");
  EXPECT_THROW(replacement->commit(), CutOff);
  replacement.reset();
  EXPECT_EQ(listing(), cut.left);
  // Never a half-written file under the real name.
  const std::string under_name = host_read("FS/USAGE.LOG");
  EXPECT_TRUE(under_name == "old\r\n" || under_name == "new\r\n" || under_name == "(missing)")
      << under_name;

  if (cut.found == "(missing)") {
    EXPECT_EQ(failure_of([&] { read(files, "FS\\USAGE.LOG"); }), IoFailure::FileNotFound);
  } else {
    EXPECT_EQ(read(files, "FS\\USAGE.LOG"), cut.found);
  }
  EXPECT_EQ(listing(), cut.after_look);
  // The next replacement of the name takes no leftover for its own and leaves none.
  auto next = files.replace("FS\\USAGE.LOG");
  next->write("next\r\n");
  next->commit();
  EXPECT_EQ(host_read("FS/USAGE.LOG"), "next\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"USAGE.LOG"});
}

INSTANTIATE_TEST_SUITE_P(Cuts, DosReplacementCutTest,
                         ::testing::Values(CutCase{"written",
                                                   ReplacementStep::Written,
                                                   true,
                                                   {"USAGE$.LOG", "USAGE.LOG"},
                                                   "old\r\n",
                                                   {"USAGE$.LOG", "USAGE.LOG"}},
                                           CutCase{"old aside",
                                                   ReplacementStep::OldAside,
                                                   true,
                                                   {"USAGE$.LOG", "USAGE~.LOG"},
                                                   "old\r\n",
                                                   {"USAGE$.LOG", "USAGE.LOG"}},
                                           CutCase{"new in place",
                                                   ReplacementStep::NewInPlace,
                                                   true,
                                                   {"USAGE.LOG", "USAGE~.LOG"},
                                                   "new\r\n",
                                                   {"USAGE.LOG"}},
                                           CutCase{"old removed",
                                                   ReplacementStep::OldRemoved,
                                                   true,
                                                   {"USAGE.LOG"},
                                                   "new\r\n",
                                                   {"USAGE.LOG"}},
                                           CutCase{"first written",
                                                   ReplacementStep::Written,
                                                   false,
                                                   {"USAGE$.LOG"},
                                                   "(missing)",
                                                   {"USAGE$.LOG"}},
                                           CutCase{"first in place",
                                                   ReplacementStep::NewInPlace,
                                                   false,
                                                   {"USAGE.LOG"},
                                                   "new\r\n",
                                                   {"USAGE.LOG"}}),
                         testing::name_by(&CutCase::what));

TEST_F(DosFileSystemTest, ALeftoverIsMendedBeforeAReplacementOrAPinToo) {
  // The old file set aside and nothing in its place: a pin sees the old file again.
  host_write("FS/HOPGAT~.LOG", "old\r\n");
  host_write("FS/HOPGAT$.LOG", "new, never in place\r\n");
  auto pin = files.pin("FS\\HOPGAT.LOG");
  EXPECT_EQ(pin->facts().kind, FileKind::Regular);
  EXPECT_EQ(host_read("FS/HOPGAT.LOG"), "old\r\n");
  EXPECT_EQ(host_read("FS/HOPGAT$.LOG"), "new, never in place\r\n");
  auto replacement = pin->replace();
  replacement->append_pinned(*pin);
  replacement->write("more\r\n");
  replacement->commit();
  EXPECT_EQ(host_read("FS/HOPGAT.LOG"), "old\r\nmore\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"HOPGAT.LOG"});
}

TEST_F(DosFileSystemTest, AFileReadWhileItsReplacementIsUnderWayKeepsTheReplacement) {
  // As the installer reads the old setup between starting its replacement and committing it.
  host_write("FS/HOPGAT.DAT", "old\r\n");
  auto replacement = files.replace("FS\\HOPGAT.DAT");
  replacement->write("new\r\n");
  EXPECT_EQ(read(files, "FS\\HOPGAT.DAT"), "old\r\n");
  auto pin = files.pin("FS\\HOPGAT.DAT");
  replacement->commit();
  EXPECT_EQ(host_read("FS/HOPGAT.DAT"), "new\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"HOPGAT.DAT"});
}

TEST_F(DosFileSystemTest, WorkingNamesKeepToEightThreeAndApartFromOtherFiles) {
  EXPECT_EQ(new_content_name("C:\\PCB\\HOPGAT.DAT"), "C:\\PCB\\HOPGAT$.DAT");
  EXPECT_EQ(old_file_name("C:\\PCB\\HOPGAT.DAT"), "C:\\PCB\\HOPGAT~.DAT");
  // HOPGAT.DAX's differ: a log named so is never taken for the setup's leftover.
  EXPECT_EQ(old_file_name("C:\\PCB\\HOPGAT.DAX"), "C:\\PCB\\HOPGAT~.DAX");
  EXPECT_EQ(new_content_name("C:\\PCB.DIR\\README"), "C:\\PCB.DIR\\README$");
  // A base name of eight letters has no room: the mark goes before the extension.
  EXPECT_EQ(new_content_name("C:\\PCB\\DORINFO1.DEF"), "C:\\PCB\\DORINFO1.$DE");
  EXPECT_EQ(old_file_name("C:\\PCB\\DORINFO1.DEF"), "C:\\PCB\\DORINFO1.~DE");
  EXPECT_EQ(old_file_name("D:\\HOPLOG12"), "D:\\HOPLOG12.~");
}

TEST_F(DosFileSystemTest, ACutReplacementOfOneFileLeavesItsNeighbourAlone) {
  // The log HOPGAT.DAX cut off with its old content set aside; the setup HOPGAT.DAT beside it.
  host_write("FS/HOPGAT.DAT", "setup\r\n");
  DosFileSystem cutting(std::make_unique<CutAt>(ReplacementStep::OldAside, nullptr));
  host_write("FS/HOPGAT.DAX", "old log\r\n");
  auto replacement = cutting.replace("FS\\HOPGAT.DAX");
  replacement->write("new log\r\n");
  EXPECT_THROW(replacement->commit(), CutOff);
  replacement.reset();
  EXPECT_EQ(read(files, "FS\\HOPGAT.DAT"), "setup\r\n");
  EXPECT_EQ(read(files, "FS\\HOPGAT.DAX"), "old log\r\n");
}

TEST_F(DosFileSystemTest, APinLookedAtAgainSeesWhatTheEntryHoldsNow) {
  auto pin = files.pin("FS\\HOPGAT.LOG");
  EXPECT_EQ(pin->facts().kind, FileKind::Missing);
  EXPECT_NE(pin->place(), nullptr);
  host_write("FS/HOPGAT.LOG", "made meanwhile\r\n");
  EXPECT_EQ(pin->look_again().kind, FileKind::Regular);
  EXPECT_EQ(pin->facts().final_name, "HOPGAT.LOG");
  auto replacement = pin->replace();
  replacement->append_pinned(*pin);
  replacement->commit();
  EXPECT_EQ(host_read("FS/HOPGAT.LOG"), "made meanwhile\r\n");

  // A pin of a directory stays one that holds no place, whatever comes there later.
  fs::create_directory("FS/SUB.LOG");
  auto directory = files.pin("FS\\SUB.LOG");
  EXPECT_EQ(directory->facts().kind, FileKind::Directory);
  EXPECT_EQ(directory->place(), nullptr);
  fs::remove("FS/SUB.LOG");
  host_write("FS/SUB.LOG", "a file now\r\n");
  EXPECT_EQ(directory->look_again().kind, FileKind::Directory);
  EXPECT_EQ(failure_of([&] { directory->replace(); }), IoFailure::PathFileAccessError);
}

// As the installer's save keeps it: the earlier file kept as a copy beside its own
// replacement under way, which the keeping leaves alone, put back after that replacement took
// the name, and gone without a trace when let go.
TEST_F(DosFileSystemTest, AKeptFileComesBackBesideAReplacementUnderWay) {
  host_write("FS/HOPGAT.DAT", "earlier\r\n");
  {
    auto replacement = files.replace("fs\\hopgat.dat");
    replacement->write("new\r\n");
    std::unique_ptr<KeptFile> kept = files.keep("FS\\HOPGAT.DAT");
    ASSERT_NE(kept, nullptr);
    replacement->commit();
    EXPECT_EQ(host_read("FS/HOPGAT.DAT"), "new\r\n");
    kept->restore();
  }
  EXPECT_EQ(host_read("FS/HOPGAT.DAT"), "earlier\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"HOPGAT.DAT"});
  {
    std::unique_ptr<KeptFile> kept = files.keep("FS\\HOPGAT.DAT");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(listing(), (std::vector<std::string>{"HOPGAT%.DAT", "HOPGAT.DAT"}));
  }
  EXPECT_EQ(listing(), std::vector<std::string>{"HOPGAT.DAT"});
  EXPECT_EQ(files.keep("FS\\NONE.DAT"), nullptr);
  EXPECT_EQ(kept_copy_name("C:\\PCB\\HOPGAT.DAT"), "C:\\PCB\\HOPGAT%.DAT");
}

TEST_F(DosFileSystemTest, APinRefusesAFileChangedSinceItWasPinned) {
  host_write("FS/HOPGAT.LOG", "old\r\n");
  auto pin = files.pin("FS\\HOPGAT.LOG");
  host_write("FS/HOPGAT.LOG", "another node's log, longer\r\n");
  auto replacement = pin->replace();
  EXPECT_THROW(replacement->append_pinned(*pin), PinnedFileChanged);
  replacement->write("x");
  EXPECT_THROW(replacement->commit(), PinnedFileChanged);
  EXPECT_EQ(host_read("FS/HOPGAT.LOG"), "another node's log, longer\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"HOPGAT.LOG"});
}

TEST_F(DosFileSystemTest, NamesAreCaseBlindCutToEightThreeAndBothSlashesSeparate) {
  auto sink = files.create("fs/longername.text");
  sink->write("x\r\n");
  sink->close();
  EXPECT_EQ(host_read("FS/LONGERNA.TEX"), "x\r\n");
  EXPECT_EQ(read(files, "FS\\LONGERNA.TEX"), "x\r\n");
  EXPECT_EQ(full_dos_name("fs/longername.text").substr(1), ":\\FS\\LONGERNA.TEX");
}

TEST_F(DosFileSystemTest, HostNamesAreTheFullDosNames) {
  auto names = make_host_names(HostMap{});
  const std::optional<std::string> file = names->file_path("fs/none/x.dat");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->substr(1), ":\\FS\\NONE\\X.DAT");
  EXPECT_EQ(names->file_path("FS\\*.DAT"), std::nullopt);
  EXPECT_EQ(names->device_path("COM2"), "COM2");
  EXPECT_EQ(names->device_path("COM5"), std::nullopt);
  EXPECT_EQ(names->device_path("/dev/ttyS0"), std::nullopt);
}

TEST_F(DosFileSystemTest, TheInspectorTellsWhatANameIsWithoutMakingAnything) {
  auto inspector = make_host_file_inspector(HostMap{});
  host_write("FS/HOPGAT.LOG", "log\r\n");
  fs::create_directory("FS/SUB");
  const FileFacts file = inspector->inspect("fs\\hopgat.log");
  EXPECT_EQ(file.kind, FileKind::Regular);
  EXPECT_EQ(file.final_name, "HOPGAT.LOG");
  // Two spellings of one file are one file; a missing one is named as it would be made.
  EXPECT_EQ(inspector->inspect("FS/HOPGAT.LOG").identity, file.identity);
  EXPECT_EQ(inspector->inspect("FS\\SUB").kind, FileKind::Directory);
  const FileFacts missing = inspector->inspect("FS\\NEW.LOG");
  EXPECT_EQ(missing.kind, FileKind::Missing);
  EXPECT_NE(missing.identity, file.identity);
  EXPECT_FALSE(missing.identity.empty());
  // A missing directory on the way leaves nothing to say.
  EXPECT_EQ(inspector->inspect("FS\\NONE\\X.LOG").kind, FileKind::Missing);
  EXPECT_TRUE(inspector->inspect("FS\\NONE\\X.LOG").identity.empty());
  EXPECT_EQ(inspector->inspect("FS\\NUL").kind, FileKind::Device);
  EXPECT_EQ(inspector->inspect("CON.TXT").kind, FileKind::Device);
  EXPECT_THROW(inspector->inspect("FS\\A?.LOG"), IoError);
  EXPECT_EQ(listing(), (std::vector<std::string>{"HOPGAT.LOG", "SUB"}));
}

TEST_F(DosFileSystemTest, TheCheckOfADirectoryFindsAMissingOneAndMakesNothing) {
  auto probe = make_host_setup_probe(HostMap{});
  fs::create_directory("FS/LOGS");
  EXPECT_NO_THROW(probe->check_directory_writable("FS\\LOGS\\HOPGAT.LOG"));
  EXPECT_NO_THROW(probe->check_directory_writable("\\HOPGAT.LOG"));  // the drive's root
  EXPECT_EQ(failure_of([&] { probe->check_directory_writable("FS\\NONE\\HOPGAT.LOG"); }),
            IoFailure::PathNotFound);
  host_write("FS/FILE", "not a directory\r\n");
  EXPECT_EQ(failure_of([&] { probe->check_directory_writable("FS\\FILE\\HOPGAT.LOG"); }),
            IoFailure::PathNotFound);
  EXPECT_EQ(failure_of([&] { probe->check_directory_writable("FS\\*.LOG"); }),
            IoFailure::BadFileName);
  EXPECT_EQ(listing(), (std::vector<std::string>{"FILE", "LOGS"}));
}

struct NameCase {
  const char* what;
  const char* name;
  IoFailure failure;
};

class DosNameTest : public DosFileSystemTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DosNameTest, ABadNameOrADeviceIsRefusedBeforeAnythingIsMade) {
  const NameCase& name = GetParam();
  EXPECT_EQ(failure_of([&] { files.replace(name.name); }), name.failure);
  EXPECT_EQ(failure_of([&] { files.open_read(name.name); }), name.failure);
  EXPECT_EQ(listing(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Names, DosNameTest,
    ::testing::Values(NameCase{"empty", "", IoFailure::BadFileName},
                      NameCase{"wildcard", "FS\\*.DAT", IoFailure::BadFileName},
                      NameCase{"plus", "FS\\A+B.DAT", IoFailure::BadFileName},
                      NameCase{"colon inside", "FS\\A:B", IoFailure::BadFileName},
                      NameCase{"console", "CON", IoFailure::PathFileAccessError},
                      NameCase{"port with extension", "FS\\COM1.TXT",
                               IoFailure::PathFileAccessError},
                      NameCase{"directory form", "FS\\", IoFailure::PathFileAccessError},
                      NameCase{"missing directory", "FS\\NONE\\X.DAT", IoFailure::PathNotFound}),
    testing::name_by(&NameCase::what));

TEST_F(DosFileSystemTest, FailuresNameTheFileAsGiven) {
  try {
    files.open_read("fs\\none.dat");
    FAIL() << "no failure";
  } catch (const IoError& e) {
    EXPECT_EQ(e.failure(), IoFailure::FileNotFound);
    EXPECT_EQ(e.subject(), "fs\\none.dat");
  }
  fs::create_directory("FS/SUB");
  EXPECT_EQ(failure_of([&] { files.open_read("FS\\SUB"); }), IoFailure::PathFileAccessError);
  EXPECT_EQ(failure_of([&] { files.replace("FS\\SUB"); }), IoFailure::PathFileAccessError);
  EXPECT_EQ(failure_of([&] { files.remove("FS\\NONE.DAT"); }), IoFailure::FileNotFound);
}

TEST_F(DosFileSystemTest, AMarkIsLeftOnceAndKept) {
  files.leave_mark("FS\\HOPINST.SAV", "saving\r\n");
  files.leave_mark("FS\\HOPINST.SAV", "again\r\n");
  EXPECT_EQ(host_read("FS/HOPINST.SAV"), "saving\r\n");
  files.remove("FS\\HOPINST.SAV");
  EXPECT_EQ(listing(), std::vector<std::string>{});
}

TEST_F(DosFileSystemTest, AppendingCopiesAFileByteForByte) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));  // ^Z and CR LF too
  host_write("FS/PCBOARD.SYS", binary);
  auto replacement = files.replace("FS\\COPY.SYS");
  replacement->append_file("FS\\PCBOARD.SYS");
  replacement->write("\x1a");
  replacement->commit();
  EXPECT_EQ(host_read("FS/COPY.SYS"), binary + "\x1a");
  EXPECT_EQ(failure_of([&] { files.replace("FS\\X.SYS")->append_file("FS\\NONE.SYS"); }),
            IoFailure::FileNotFound);
}

}  // namespace
}  // namespace hopgate
