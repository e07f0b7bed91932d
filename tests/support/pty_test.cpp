#include "tests/support/pty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace hopgate::testing {
namespace {

TEST(PtyTest, BytesWrittenToTheDeviceArriveUnchanged) {
  PtyPair pair;
  int fd = ::open(pair.device().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "a\rb\n", 4), 4);
  ::close(fd);
  EXPECT_EQ(pair.read_all(), "a\rb\n");
}

TEST(PtyTest, ProgramSeesATerminalAndTypedLines) {
  PtyProgram program("/bin/sh", "/", {"-c", "test -t 1 && echo tty; read x; echo got:$x; exit 3"});
  ASSERT_TRUE(program.wait_for("tty"));
  program.type("hello\r");
  EXPECT_TRUE(program.wait_for("got:hello"));
  EXPECT_EQ(program.wait_exit(), 3);
}

}  // namespace
}  // namespace hopgate::testing
