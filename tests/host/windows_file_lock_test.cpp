// The Windows host's lock beside a file, on real files (under Wine in CI). A lock of
// LockFileEx belongs to its handle: a second handle in the same process is refused it as a
// second process is, so a thread of the test serves as the other holder.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "host/file_lock.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class WindowsFileLockTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::CurrentDirectory here{dir.path()};
  std::unique_ptr<FileLocks> locks = make_host_file_locks();
};

TEST_F(WindowsFileLockTest, WaiterGivesUpAtItsBoundAndTakesTheLockSoonAfterItsRelease) {
  auto held = locks->lock_beside("door.log", "hoplog.lck", milliseconds(0));
  ASSERT_NE(held, nullptr);
  auto start = Clock::now();
  EXPECT_EQ(locks->lock_beside("DOOR.LOG", "hoplog.lck", milliseconds(200)), nullptr);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, milliseconds(200));
  EXPECT_LT(waited, milliseconds(1500));

  Clock::time_point let_go;
  std::thread holder([&] {
    std::this_thread::sleep_for(milliseconds(150));
    let_go = Clock::now();
    held.reset();
  });
  start = Clock::now();
  auto taken = locks->lock_beside("door.log", "hoplog.lck", milliseconds(5000));
  const auto at = Clock::now();
  holder.join();
  ASSERT_NE(taken, nullptr);
  EXPECT_GE(at - start, milliseconds(100)) << "taken while the other held it";
  // Windows grants the queued request at once; Wine only at the next try, a few ms later.
  EXPECT_LT(at - let_go, milliseconds(50));
}

}  // namespace
}  // namespace hopgate
