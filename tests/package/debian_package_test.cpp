// The Debian package, made by CPack from this build, unpacked into a scratch root, and the
// installed hopgat run there on the sample board.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/pty.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

class DebianPackageTest : public ::testing::Test {
 protected:
  // Makes the package in `out` and gives its path.
  std::string make_package() {
    testing::ProgramResult made =
        testing::run_program(CPACK_PATH, out.path(), {}, {"--config", CPACK_CONFIG, "-G", "DEB"});
    EXPECT_EQ(made.exit_status, 0) << made.out << made.err;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
      if (entry.path().extension() == ".deb") return entry.path();
    }
    ADD_FAILURE() << "no package made: " << made.out;
    return {};
  }

  testing::TempDir out;
  testing::TempDir root;
};

TEST_F(DebianPackageTest, PackageHoldsTheProgramsAndPagesWithItsMetadata) {
  const std::string deb = make_package();
  ASSERT_FALSE(deb.empty());
  testing::ProgramResult fields = testing::run_program(
      "/usr/bin/dpkg-deb", out.path(), {}, {"-f", deb, "Package", "Version", "Maintainer"});
  EXPECT_EQ(fields.exit_status, 0);
  EXPECT_NE(fields.out.find("Package: hopgate"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Version: 4.6.0-1"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Maintainer: The Hopgate developers <developers@hopgate.org>"),
            std::string::npos)
      << fields.out;

  ASSERT_EQ(testing::run_program("/usr/bin/dpkg-deb", out.path(), {}, {"-x", deb, root.path()})
                .exit_status,
            0);
  for (const char* file :
       {"usr/bin/hopgat", "usr/bin/hopinst", "usr/share/man/man1/hopgat.1.gz",
        "usr/share/man/man1/hopinst.1.gz", "usr/share/doc/hopgate/changelog.Debian.gz",
        "usr/share/doc/hopgate/README.md.gz", "etc/hopgate/hopgate.map"}) {
    EXPECT_TRUE(root.exists(file)) << file;
  }
  // The README, whole, with its failure table and recipes.
  testing::ProgramResult readme = testing::run_program(
      "/bin/gzip", out.path(), {}, {"-dc", root / "usr/share/doc/hopgate/README.md.gz"});
  EXPECT_EQ(readme.exit_status, 0);
  EXPECT_EQ(readme.out, testing::read_host_file(std::string(SOURCE_DIR) + "/README.md"));
  // The host map's example is a configuration file, which dpkg keeps as the sysop edited it.
  ASSERT_EQ(testing::run_program("/usr/bin/dpkg-deb", out.path(), {}, {"-e", deb, root / "DEBIAN"})
                .exit_status,
            0);
  EXPECT_EQ(root.read("DEBIAN/conffiles"), "/etc/hopgate/hopgate.map\n");
  // The copyright file carries the licence's holder and its whole text.
  const std::string copyright = root.read("usr/share/doc/hopgate/copyright");
  EXPECT_NE(copyright.find("Copyright: 2026 The Hopgate developers\nLicense: Expat\n"),
            std::string::npos)
      << copyright;
  EXPECT_NE(copyright.find(" THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND"),
            std::string::npos)
      << copyright;

  testing::ProgramResult version =
      testing::run_program(root / "usr/bin/hopinst", out.path(), {}, {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "Hopgate 4.6.0\n");

  // The installed door converter does its job on the sample board.
  testing::PtyPair line;
  testing::TempDir door;
  testing::SampleBoard board;
  board.pcboard_dat.serial_device(line.device() + ":");
  testing::write_sample_board(door.path(), board);
  testing::ProgramResult run = testing::run_program(root / "usr/bin/hopgat", door.path());
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(door.read("DORINFO1.DEF").substr(0, 23), "The Heron's Nest BBS!\r\n");
  // The example map reads, and changes nothing: all of it is comments.
  const std::string example = root / "etc/hopgate/hopgate.map";
  testing::ProgramResult check =
      testing::run_program(root / "usr/bin/hopgat", door.path(), {}, {"--map", example, "--check"});
  EXPECT_EQ(check.exit_status, 0) << check.out;
  EXPECT_TRUE(
      check.out.starts_with("hopgat: ok: " + example + ", reading the host map named by --map\n"))
      << check.out;
  // Without --map the packaged programs read the map where the package puts its example.
  testing::ProgramResult plain =
      testing::run_program(root / "usr/bin/hopgat", door.path(), {}, {"--check"});
  const std::string first_line = plain.out.substr(0, plain.out.find('\n'));
  EXPECT_TRUE(first_line == "hopgat: ok: /etc/hopgate/hopgate.map, reading the host map" ||
              first_line.starts_with("hopgat: ok: no host map (/etc/hopgate/hopgate.map is not "
                                     "there)"))
      << plain.out;
}

TEST_F(DebianPackageTest, LintianFindsNoErrorAndNoWarning) {
  if (!std::filesystem::exists("/usr/bin/lintian")) {
    GTEST_SKIP() << "lintian is not installed (.ci/run installs it: apt-get install lintian)";
  }
  const std::string deb = make_package();
  ASSERT_FALSE(deb.empty());
  // Errors and warnings fail lintian's run; informational notes are listed but do not.
  testing::ProgramResult lint =
      testing::run_program("/usr/bin/lintian", out.path(), {}, {"--fail-on", "error,warning", deb});
  EXPECT_EQ(lint.exit_status, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out.find("E: "), std::string::npos) << lint.out;
  EXPECT_EQ(lint.out.find("W: "), std::string::npos) << lint.out;
}

}  // namespace
}  // namespace hopgate
