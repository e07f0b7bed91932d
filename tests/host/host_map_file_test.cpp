#include "host/host_map_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/test_name.h"

namespace hopgate {
namespace {

constexpr char kFile[] = "/etc/hopgate/hopgate.map";

// Maps that read: what each gives.
struct GoodMap {
  const char* what;
  std::string text;
  std::map<int, std::string> ports;
  std::map<char, std::string> drives;
};

class HostMapGoodTest : public ::testing::TestWithParam<GoodMap> {};

TEST_P(HostMapGoodTest, GivesEveryEntryAndNothingElse) {
  const GoodMap& c = GetParam();
  const HostMap map = parse_host_map(c.text, kFile);
  EXPECT_EQ(map.file, kFile);
  EXPECT_EQ(map.ports, c.ports);
  EXPECT_EQ(map.drives, c.drives);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostMapGoodTest,
    ::testing::Values(
        GoodMap{"empty", "", {}, {}},
        GoodMap{"comments and blank lines only",
                "# Hopgate's host map\n\n   \n\t# COM1: /dev/ttyUSB0\n",
                {},
                {}},
        GoodMap{"a port", "COM1: /dev/ttyUSB0\n", {{1, "/dev/ttyUSB0"}}, {}},
        GoodMap{"a port in small letters with leading zeros",
                "com02:\t/dev/pts/7",
                {{2, "/dev/pts/7"}},
                {}},
        GoodMap{"a drive in either case, its trailing slash dropped",
                "c: /srv/dosemu/drive_c/\nD: /srv/d\n",
                {},
                {{'C', "/srv/dosemu/drive_c"}, {'D', "/srv/d"}}},
        GoodMap{"the root as a drive", "E: /\n", {}, {{'E', "/"}}},
        GoodMap{"comments after an entry and hashes inside a path",
                "  COM3:   /bbs/#node3/tty   # the telnet bridge\r\nF: /bbs/files#1 #\r\n",
                {{3, "/bbs/#node3/tty"}},
                {{'F', "/bbs/files#1"}}},
        GoodMap{"the longest port number", "COM999: /dev/ttyS998\n", {{999, "/dev/ttyS998"}}, {}}),
    testing::name_by(&GoodMap::what));

// Maps that do not read: the line and what is wrong with it.
struct BadMap {
  const char* what;
  std::string text;
  int line;
  const char* reason;
};

class HostMapBadTest : public ::testing::TestWithParam<BadMap> {};

TEST_P(HostMapBadTest, FailsNamingTheFileAndTheLine) {
  const BadMap& c = GetParam();
  try {
    parse_host_map(c.text, kFile);
    FAIL() << "the map read";
  } catch (const HostMapFault& fault) {
    EXPECT_EQ(fault.failure(), IoFailure::BadRecordNumber);
    EXPECT_EQ(fault.subject(), kFile);
    EXPECT_EQ(fault.line(), c.line);
    EXPECT_EQ(fault.reason(), c.reason);
    EXPECT_EQ(std::string(fault.what()),
              std::string("Bad record number (63): ") + kFile + ": " + c.reason);
  }
}

const std::string kLongPath = "/" + std::string(kHostMapLineLimit, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, HostMapBadTest,
    ::testing::Values(
        BadMap{"a port without its colon", "# ports\n\nCOM1 /dev/ttyUSB0\n", 3,
               "line 3 is neither COMn: DEVICE nor X: DIRECTORY"},
        BadMap{"a name alone", "C:\n", 1, "line 1 is neither COMn: DEVICE nor X: DIRECTORY"},
        BadMap{"a path of two words", "C: /srv/my drive\n", 1,
               "line 1 is neither COMn: DEVICE nor X: DIRECTORY"},
        BadMap{"a name that is neither", "LPT1: /dev/lp0\n", 1,
               "line 1 is neither COMn: DEVICE nor X: DIRECTORY"},
        BadMap{"COM0", "COM0: /dev/ttyS0\n", 1, "line 1 is neither COMn: DEVICE nor X: DIRECTORY"},
        BadMap{"a port number of four digits", "COM1000: /dev/x\n", 1,
               "line 1 is neither COMn: DEVICE nor X: DIRECTORY"},
        BadMap{"a drive that is no letter", "1: /srv\n", 1,
               "line 1 is neither COMn: DEVICE nor X: DIRECTORY"},
        BadMap{"a relative path", "COM1: ttyUSB0\n", 1,
               "line 1 gives COM1: a path that does not begin with /"},
        BadMap{"a DOS path for a drive", "D: C:\\DOS\n", 1,
               "line 1 gives D: a path that does not begin with /"},
        BadMap{"two entries for one port", "COM1: /dev/a\n\n# again\ncom01: /dev/b\n", 4,
               "line 4 gives COM1: again, first given on line 1"},
        BadMap{"two entries for one drive", "x: /a\nX: /b\n", 2,
               "line 2 gives X: again, first given on line 1"},
        BadMap{"a control character", "C: /srv\x1b[2J\n", 1, "line 1 holds a control character"},
        BadMap{"a NUL byte", std::string("C: /srv\0x\n", 10), 1,
               "line 1 holds a control character"},
        BadMap{"a line longer than its bound", "C: /srv\nD: " + kLongPath + "\n", 2,
               "line 2 is longer than 1024 bytes"},
        BadMap{"a map longer than its bound", std::string(kHostMapSizeLimit + 1, '\n'), 0,
               "it is longer than the 65536 bytes a map may hold"}),
    testing::name_by(&BadMap::what));

}  // namespace
}  // namespace hopgate
