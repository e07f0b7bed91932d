#include "host/posix/fd_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

// A FIFO whose writer is there but slow: the descriptor opened without waiting reads in
// blocking mode, so the read waits for the bytes instead of failing at once.
TEST(FdIoTest, OpenedWithoutWaitingThenReadsAsBlocking) {
  testing::TempDir dir;
  const std::string fifo = dir / "PCBOARD.SYS";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The slow writer's end, open before ours (Linux opens a FIFO read-write without waiting).
  const int writer_fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer_fd, 0);
  const int fd = open_without_waiting(fifo, O_RDONLY);
  ASSERT_GE(fd, 0);
  std::thread writer([writer_fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)!::write(writer_fd, "late", 4);
    ::close(writer_fd);
  });
  char buffer[16] = {};
  std::string got;
  try {
    std::size_t n = 0;
    while ((n = read_some(fd, buffer, sizeof buffer, ErrnoContext::File, "PCBOARD.SYS")) > 0) {
      got.append(buffer, n);
    }
  } catch (const IoError& error) {
    ADD_FAILURE() << "the read did not wait for the writer: " << error.what();
  }
  ::close(fd);
  writer.join();
  EXPECT_EQ(got, "late");
}

}  // namespace
}  // namespace hopgate
