#include "shared-signin/device_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shared-signin/signed_out_marker.hpp"
#include "tests/unit/os/thread_limit.hpp"
#include "tests/unit/signin/scratch_dir.hpp"

namespace quillet::signin {
namespace {

using namespace std::chrono_literals;
using testing::read_text;
using testing::ScratchDir;
using Clock = std::chrono::steady_clock;

// Sets the file's modification time `age` before now (negative: in the future).
void set_age(const std::filesystem::path& path, std::chrono::milliseconds age) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto then_ns = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec -
                       std::chrono::duration_cast<std::chrono::nanoseconds>(age).count();
  const timespec times[2] = {{then_ns / 1'000'000'000, then_ns % 1'000'000'000},
                             {then_ns / 1'000'000'000, then_ns % 1'000'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

ino_t inode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_ino;
}

class DeviceLockTest : public ::testing::Test {
 protected:
  ScratchDir scratch_;
  SigninDir dir_{scratch_.path() / "signin", false};
  std::filesystem::path lock_path_ = dir_.path / "device.lock";

  void plant_foreign_lock(std::chrono::milliseconds age) {
    std::filesystem::create_directories(dir_.path);
    std::ofstream(lock_path_) << "99999\n";
    set_age(lock_path_, age);
  }
};

TEST_F(DeviceLockTest, HoldsThePidAndDisappearsOnRelease) {
  auto lock = acquire_device_lock(dir_, kDeviceLockWait);
  ASSERT_TRUE(lock.has_value());
  EXPECT_TRUE(lock->held());
  EXPECT_EQ(lock->path(), lock_path_);
  EXPECT_EQ(read_text(lock_path_), std::to_string(::getpid()) + "\n");
  release_device_lock(*lock);
  EXPECT_FALSE(lock->held());
  EXPECT_FALSE(std::filesystem::exists(lock_path_));
  release_device_lock(*lock);  // a second release does nothing

  // Dropping the guard releases too, and the lock is not re-entrant within a process.
  {
    auto first = acquire_device_lock(dir_, 0ms);
    ASSERT_TRUE(first.has_value());
    auto second = acquire_device_lock(dir_, 0ms);
    ASSERT_FALSE(second.has_value());
    EXPECT_TRUE(second.error().timed_out);
  }
  EXPECT_FALSE(std::filesystem::exists(lock_path_));
}

TEST_F(DeviceLockTest, LiveLockTimesOutAfterTheWait) {
  plant_foreign_lock(0ms);
  const auto started = Clock::now();
  auto lock = acquire_device_lock(dir_, kDeviceLockWait);
  const auto took = Clock::now() - started;
  ASSERT_FALSE(lock.has_value());
  EXPECT_TRUE(lock.error().timed_out);
  EXPECT_GE(took, kDeviceLockWait);
  EXPECT_LT(took, kDeviceLockWait + 400ms);
  EXPECT_EQ(read_text(lock_path_), "99999\n");
}

TEST_F(DeviceLockTest, StalenessByAge) {
  struct Case {
    std::chrono::milliseconds age;
    bool taken;
  };
  const Case cases[] = {{21s, true}, {kStaleLockAge - 500ms, false}, {-60s, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.age.count());
    plant_foreign_lock(c.age);
    // No wait at all: an abandoned lock is removed and taken without any sleep.
    auto lock = acquire_device_lock(dir_, 0ms);
    EXPECT_EQ(lock.has_value(), c.taken);
    if (lock) {
      EXPECT_EQ(read_text(lock_path_), std::to_string(::getpid()) + "\n");
    } else {
      EXPECT_EQ(read_text(lock_path_), "99999\n");
    }
    lock = std::unexpected(LockFailure{});
    std::filesystem::remove(lock_path_);
  }
}

TEST_F(DeviceLockTest, HeldLockIsKeptFreshAndNeverTakenOver) {
  auto lock = acquire_device_lock(dir_, 0ms);
  ASSERT_TRUE(lock.has_value());
  // As if the holder had already held it for half a minute (a slow network call).
  set_age(lock_path_, 30s);
  std::this_thread::sleep_for(kLockRefreshInterval + 1s);
  auto other = acquire_device_lock(dir_, 0ms);
  ASSERT_FALSE(other.has_value());
  EXPECT_TRUE(other.error().timed_out);
  EXPECT_EQ(read_text(lock_path_), std::to_string(::getpid()) + "\n");
}

// A holder stuck for longer than any real one keeps the device locked only until its refresh
// stops and the file has aged; it may not act on the lock itself from then on either.
TEST_F(DeviceLockTest, AHolderIsKeptFreshOnlyUpToItsLimit) {
  const LockHold hold{.refresh_interval = 100ms, .limit = 800ms};
  auto lock = acquire_device_lock(dir_, 0ms, hold);
  ASSERT_TRUE(lock.has_value());
  EXPECT_TRUE(lock->still_held());
  set_age(lock_path_, 30s);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(acquire_device_lock(dir_, 0ms).has_value()) << "renewed within the limit";

  std::this_thread::sleep_for(hold.limit);
  EXPECT_FALSE(lock->still_held());
  set_age(lock_path_, 30s);
  std::this_thread::sleep_for(3 * hold.refresh_interval);
  auto other = acquire_device_lock(dir_, 0ms);
  EXPECT_TRUE(other.has_value()) << "no longer renewed past the limit";
  EXPECT_TRUE(other->still_held());
}

TEST_F(DeviceLockTest, AHolderKnowsWhenTheLockIsNoLongerItsOwn) {
  auto lock = acquire_device_lock(dir_, 0ms);
  ASSERT_TRUE(lock.has_value());
  ASSERT_TRUE(lock->still_held());
  // Another shell judged it abandoned, removed it by name and took the lock with a file of its
  // own: the holder must not act on it, nor remove the other's lock at release.
  std::filesystem::remove(lock_path_);
  EXPECT_FALSE(lock->still_held());
  std::ofstream(lock_path_) << "4242\n";
  const auto theirs = inode_of(lock_path_);
  EXPECT_FALSE(lock->still_held());
  release_device_lock(*lock);
  EXPECT_FALSE(lock->still_held());
  EXPECT_EQ(inode_of(lock_path_), theirs);
  EXPECT_EQ(read_text(lock_path_), "4242\n");
}

// Without its refresh a lock held across slow calls could be taken over unseen, so a lock whose
// refresh cannot start is not taken at all, and no file is left behind to block the others.
TEST_F(DeviceLockTest, ARefreshThatCannotStartGivesTheLockBack) {
  std::expected<DeviceLock, LockFailure> lock = std::unexpected(LockFailure{});
  {
    quillet::testing::ThreadLimit no_more_threads(0);
    if (!no_more_threads.available()) GTEST_SKIP() << "needs root and a pids control group";
    lock = acquire_device_lock(dir_, 0ms);
  }
  ASSERT_FALSE(lock.has_value());
  EXPECT_FALSE(lock.error().timed_out);
  EXPECT_FALSE(lock.error().text.empty());
  EXPECT_FALSE(std::filesystem::exists(lock_path_));
  EXPECT_TRUE(acquire_device_lock(dir_, 0ms).has_value());
}

TEST_F(DeviceLockTest, DirectoryThatIsAFileIsAFailureText) {
  std::ofstream(scratch_.path() / "file") << "x";
  auto lock = acquire_device_lock({scratch_.path() / "file", false}, kDeviceLockWait);
  ASSERT_FALSE(lock.has_value());
  EXPECT_FALSE(lock.error().timed_out);
  EXPECT_FALSE(lock.error().text.empty());
}

// Threads racing for a lock that starts out abandoned: however removal and creation interleave,
// never two holders at once.
TEST_F(DeviceLockTest, ContendersNeverHoldItTogether) {
  plant_foreign_lock(25s);
  std::atomic<int> holders{0};
  std::atomic<int> most{0};
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 10; ++round) {
        auto lock = acquire_device_lock(dir_, 2s);
        if (!lock) continue;
        const int now = ++holders;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(2ms);
        --holders;
        ++taken;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_GT(taken.load(), 0);
}

class SharedTempDirTest : public ::testing::Test {
 protected:
  ScratchDir scratch_;
  SigninDir dir_{scratch_.path() / "kelbo-signin-0badf00d", true};

  void expect_refused() {
    auto lock = acquire_device_lock(dir_, 0ms);
    ASSERT_FALSE(lock.has_value());
    EXPECT_FALSE(lock.error().timed_out);
    EXPECT_EQ(read_signed_out_at(dir_), 0);
    write_signed_out_at(dir_);
  }
};

TEST_F(SharedTempDirTest, CreatesAPrivateDirectory) {
  auto lock = acquire_device_lock(dir_, 0ms);
  ASSERT_TRUE(lock.has_value());
  struct stat info {};
  ASSERT_EQ(::lstat(dir_.path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  release_device_lock(*lock);
  write_signed_out_at(dir_);
  EXPECT_GT(read_signed_out_at(dir_), 0);
}

TEST_F(SharedTempDirTest, RefusesALink) {
  const auto elsewhere = scratch_.path() / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  std::filesystem::permissions(elsewhere, std::filesystem::perms::owner_all);
  std::filesystem::create_directory_symlink(elsewhere, dir_.path);
  std::ofstream(elsewhere / "signed-out-at") << "5\n";
  expect_refused();
  EXPECT_EQ(read_text(elsewhere / "signed-out-at"), "5\n");
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "device.lock"));
}

TEST_F(SharedTempDirTest, RefusesADirectoryOthersMayWrite) {
  std::filesystem::create_directory(dir_.path);
  std::filesystem::permissions(dir_.path, std::filesystem::perms::all);
  expect_refused();
  EXPECT_FALSE(std::filesystem::exists(dir_.path / "device.lock"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path / "signed-out-at"));
}

TEST_F(SharedTempDirTest, RefusesADirectoryOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the directory away";
  std::filesystem::create_directory(dir_.path);
  std::filesystem::permissions(dir_.path, std::filesystem::perms::owner_all);
  ASSERT_EQ(::chown(dir_.path.c_str(), 65534, 65534), 0);
  expect_refused();
}

TEST_F(SharedTempDirTest, NeverFollowsLinksToItsFiles) {
  std::filesystem::create_directory(dir_.path);
  std::filesystem::permissions(dir_.path, std::filesystem::perms::owner_all);
  const auto target = scratch_.path() / "target";
  std::ofstream(target) << "123\n";
  std::filesystem::create_symlink(target, dir_.path / "signed-out-at");
  EXPECT_EQ(read_signed_out_at(dir_), 0);
  write_signed_out_at(dir_);
  EXPECT_EQ(read_text(target), "123\n");

  std::filesystem::create_symlink(scratch_.path() / "lock-target", dir_.path / "device.lock");
  auto lock = acquire_device_lock(dir_, 0ms);
  EXPECT_FALSE(lock.has_value());
  EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "lock-target"));
}

}  // namespace
}  // namespace quillet::signin
