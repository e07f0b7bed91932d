// The built programs carry the hardening they were built with, read off their ELF headers,
// dynamic section and symbol table; `cmake --install` puts them in place stripped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/host_map.h"
#include "tests/support/elf_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

constexpr std::uint16_t kEtDyn = 3;
constexpr std::uint16_t kEmX86_64 = 62;
constexpr std::uint32_t kPtInterp = 3;
constexpr std::uint32_t kPtGnuStack = 0x6474E551;
constexpr std::uint32_t kPtGnuRelro = 0x6474E552;
constexpr std::uint32_t kPfX = 1;
constexpr std::int64_t kDtNeeded = 1;
constexpr std::int64_t kDtFlags = 30;
constexpr std::int64_t kDtFlags1 = 0x6FFFFFFB;
constexpr std::uint64_t kDfBindNow = 0x8;
constexpr std::uint64_t kDf1Now = 0x1;
constexpr std::uint64_t kDf1Pie = 0x08000000;

const std::vector<std::string>& programs() {
  static const std::vector<std::string> paths = {HOPGAT_PATH, HOPINST_PATH};
  return paths;
}

// How often the functions of our own namespace call `callee` directly, and callees matching
// `pred` in all.
template <typename Pred>
int calls_from_own_code(const testing::ElfFile& elf, Pred pred) {
  int calls = 0;
  for (const testing::ElfFile::Symbol& symbol : elf.symbols) {
    if (!symbol.function || symbol.name.rfind("_ZN7hopgate", 0) != 0) continue;
    for (const std::string& callee : elf.direct_callees(symbol)) {
      if (pred(callee)) ++calls;
    }
  }
  return calls;
}

TEST(HardeningTest, ProgramsArePositionIndependentWithRelocationsReadOnlyAndBoundAtStart) {
  for (const std::string& path : programs()) {
    SCOPED_TRACE(path);
    const testing::ElfFile elf = testing::read_elf_file(path);
    EXPECT_EQ(elf.type, kEtDyn);
    EXPECT_NE(elf.dynamic_value(kDtFlags1) & kDf1Pie, 0U);
    EXPECT_TRUE(elf.has_segment(kPtGnuRelro));
    EXPECT_TRUE((elf.dynamic_value(kDtFlags) & kDfBindNow) != 0 ||
                (elf.dynamic_value(kDtFlags1) & kDf1Now) != 0);
    bool stack_checked = false;
    for (const testing::ElfFile::Segment& segment : elf.segments) {
      if (segment.type != kPtGnuStack) continue;
      stack_checked = true;
      EXPECT_EQ(segment.flags & kPfX, 0U) << "executable stack";
    }
    EXPECT_TRUE(stack_checked) << "no PT_GNU_STACK: the stack would be executable";
#if HOPGATE_STATIC_PROGRAMS
    // Static: no program interpreter, no shared library to load at start.
    EXPECT_FALSE(elf.has_segment(kPtInterp));
    EXPECT_EQ(elf.dynamic.count(kDtNeeded), 0U);
#else
    EXPECT_TRUE(elf.has_segment(kPtInterp));
#endif
  }
}

TEST(HardeningTest, OwnCodeChecksItsStackFrames) {
  for (const std::string& path : programs()) {
    SCOPED_TRACE(path);
    const testing::ElfFile elf = testing::read_elf_file(path);
#if HOPGATE_STATIC_PROGRAMS
    // Everything is linked in, the C library's own checked functions too: count the calls
    // that our own functions make to the check's failure handler.
    if (elf.machine != kEmX86_64) GTEST_SKIP() << "call decoding is for x86-64 only";
    ASSERT_FALSE(elf.symbols.empty()) << "the built program has no symbol table";
    EXPECT_GT(
        calls_from_own_code(elf, [](const std::string& f) { return f == "__stack_chk_fail"; }), 0);
#else
    // Dynamic (sanitizer builds): the handler is bound from the C library only when code
    // linked into the program calls it.
    bool imported = false;
    for (const testing::ElfFile::Symbol& symbol : elf.dynamic_symbols) {
      imported = imported || (symbol.imported && symbol.name == "__stack_chk_fail");
    }
    EXPECT_TRUE(imported);
#endif
  }
}

TEST(HardeningTest, DoorUsesTheCheckedLibraryCalls) {
#if !HOPGATE_FORTIFIED
  GTEST_SKIP() << "a debug or sanitizer build, built without _FORTIFY_SOURCE";
#endif
  const testing::ElfFile elf = testing::read_elf_file(HOPGAT_PATH);
  if (elf.machine != kEmX86_64) GTEST_SKIP() << "call decoding is for x86-64 only";
  // Our own code calls none of the C library's writers into a buffer in their plain form:
  // under _FORTIFY_SOURCE a call with a buffer of known size goes to the checked form, and the
  // code has no other. (The door makes its date and time digits itself, so it may make no such
  // call at all.)
  EXPECT_EQ(calls_from_own_code(elf,
                                [](const std::string& f) {
                                  return f == "snprintf" || f == "sprintf" || f == "vsnprintf" ||
                                         f == "vsprintf" || f == "strcpy" || f == "strcat" ||
                                         f == "stpcpy" || f == "strncpy" || f == "strncat";
                                }),
            0);
}

TEST(HardeningTest, InstallPutsStrippedProgramsInPlace) {
  testing::TempDir prefix;
  testing::ProgramResult installed = testing::run_program(
      CMAKE_PATH, prefix.path(), {}, {"--install", BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_EQ(installed.exit_status, 0) << installed.out << installed.err;
  for (const char* program : {"bin/hopgat", "bin/hopinst"}) {
    SCOPED_TRACE(program);
    const testing::ElfFile elf = testing::read_elf_file(prefix / program);
    EXPECT_FALSE(elf.has_section(".symtab"));
    EXPECT_FALSE(elf.has_section(".debug_info"));
    EXPECT_EQ(testing::run_program(prefix / program, prefix.path(), {}, {"--version"}).out,
              "Hopgate 4.6.0\n");
  }
  // The host map's example goes under the prefix given, never into the machine's own /etc.
  EXPECT_TRUE(prefix.exists("etc/hopgate/hopgate.map"));
}

// The example of the host map lands where the programs read the map when none is named: for
// the prefix the build was configured for, which the programs know, and for another, as the
// install layout has it (/etc for /usr, PREFIX/etc otherwise). Installed under DESTDIR, so that
// the machine's own directories stay as they are.
TEST(HardeningTest, InstallPutsTheMapsExampleWhereTheProgramsReadIt) {
  const std::string default_map(default_host_map_file());
  ASSERT_TRUE(default_map.starts_with("/")) << default_map;
  const struct {
    const char* prefix;  // nullptr: the build's own
    std::string map;
  } cases[] = {{nullptr, default_map},
               {"/usr", "/etc/hopgate/hopgate.map"},
               {"/usr/local", "/usr/local/etc/hopgate/hopgate.map"},
               {"/srv/hopgate", "/srv/hopgate/etc/hopgate/hopgate.map"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix != nullptr ? c.prefix : "the build's prefix");
    testing::TempDir root;
    std::vector<std::string> args = {"DESTDIR=" + root.path(), CMAKE_PATH, "--install", BUILD_DIR};
    if (c.prefix != nullptr) args.insert(args.end(), {"--prefix", c.prefix});
    testing::ProgramResult installed = testing::run_program("/usr/bin/env", root.path(), {}, args);
    ASSERT_EQ(installed.exit_status, 0) << installed.out << installed.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(root.path() + c.map)) << installed.out;
  }
}

}  // namespace
}  // namespace hopgate
