#include "shared-signin/device_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/os/clock.hpp"
#include "platform/os/process.hpp"

namespace quillet::signin {
namespace {

// How long to wait for the directory's advisory lock that this program's processes take
// around every removal of a lock file; it is only ever held for two system calls.
constexpr std::chrono::milliseconds kRemovalGuardWait{1000};

// An advisory lock on the directory itself (the directory's contents are an interface with
// the other shells, so no file is added for it). It makes "check, then remove" one step among
// this program's processes, so none removes a lock file that another has just created.
class RemovalGuard {
 public:
  explicit RemovalGuard(int dir_fd) : dir_fd_(dir_fd) {
    const auto deadline = os::MonotonicClock::now() + kRemovalGuardWait;
    for (;;) {
      if (::flock(dir_fd_, LOCK_EX | LOCK_NB) == 0) {
        locked_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        // A file system without advisory locks: removing by name, as every shell did before
        // this guard, beats never removing at all.
        unsupported_ = true;
        return;
      }
      if (os::MonotonicClock::now() >= deadline) return;
      os::sleep_for(std::chrono::milliseconds(1));
    }
  }
  RemovalGuard(const RemovalGuard&) = delete;
  RemovalGuard& operator=(const RemovalGuard&) = delete;
  ~RemovalGuard() {
    if (locked_) ::flock(dir_fd_, LOCK_UN);
  }
  // Whether a removal may go ahead.
  bool may_remove() const { return locked_ || unsupported_; }

 private:
  int dir_fd_;
  bool locked_ = false;
  bool unsupported_ = false;
};

std::int64_t mtime_millis(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

// Exactly kStaleLockAge is not stale yet, and a time in the future never is.
bool is_stale(const struct stat& info) {
  const auto age = os::system_time_millis() - mtime_millis(info);
  return age > std::chrono::duration_cast<std::chrono::milliseconds>(kStaleLockAge).count();
}

enum class StaleOutcome { kRemoved, kGone, kKept };

StaleOutcome remove_if_stale(int dir_fd) {
  struct stat info {};
  if (::fstatat(dir_fd, kDeviceLockFileName.data(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return StaleOutcome::kKept;
  }
  if (!is_stale(info)) return StaleOutcome::kKept;
  RemovalGuard guard(dir_fd);
  if (!guard.may_remove()) return StaleOutcome::kKept;
  // Judged again under the guard: another process of ours may have removed the stale file and
  // created its own since the first look, and a live lock of ours is never stale.
  if (::fstatat(dir_fd, kDeviceLockFileName.data(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? StaleOutcome::kGone : StaleOutcome::kKept;
  }
  if (!is_stale(info)) return StaleOutcome::kKept;
  if (::unlinkat(dir_fd, kDeviceLockFileName.data(), 0) != 0) {
    return errno == ENOENT ? StaleOutcome::kGone : StaleOutcome::kKept;
  }
  return StaleOutcome::kRemoved;
}

// Whether the file at the lock's path is the one open as `file_fd`. The open descriptor keeps
// its inode from being reused by another file meanwhile.
bool is_own_lock_file(int dir_fd, int file_fd) {
  struct stat at_path {};
  struct stat own {};
  return ::fstatat(dir_fd, kDeviceLockFileName.data(), &at_path, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(file_fd, &own) == 0 && at_path.st_dev == own.st_dev &&
         at_path.st_ino == own.st_ino;
}

}  // namespace

// Renews the lock file's modification time through its descriptor until stopped, or until the
// hold's limit has passed.
class DeviceLock::Refresher {
 public:
  Refresher(int fd, LockHold hold, std::chrono::steady_clock::time_point hold_ends)
      : thread_([this, fd, hold, hold_ends](std::stop_token stop) {
          std::unique_lock lock(mutex_);
          while (!stop.stop_requested()) {
            // Returns early only when a stop is requested.
            wake_.wait_for(lock, stop, hold.refresh_interval, [] { return false; });
            if (stop.stop_requested() || os::MonotonicClock::now() >= hold_ends) return;
            ::futimens(fd, nullptr);
          }
        }) {}
  ~Refresher() {
    thread_.request_stop();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

DeviceLock::DeviceLock(std::filesystem::path path, os::UniqueFd dir, os::UniqueFd file,
                       LockHold hold)
    : path_(std::move(path)),
      held_(true),
      dir_(std::move(dir)),
      file_(std::move(file)),
      hold_ends_(os::MonotonicClock::now() + hold.limit) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      held_(std::exchange(other.held_, false)),
      dir_(std::move(other.dir_)),
      file_(std::move(other.file_)),
      hold_ends_(other.hold_ends_),
      refresher_(std::move(other.refresher_)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    held_ = std::exchange(other.held_, false);
    dir_ = std::move(other.dir_);
    file_ = std::move(other.file_);
    hold_ends_ = other.hold_ends_;
    refresher_ = std::move(other.refresher_);
  }
  return *this;
}

DeviceLock::~DeviceLock() { release(); }

std::expected<void, std::error_code> DeviceLock::start_refresh(LockHold hold) {
  try {
    refresher_ = std::make_unique<Refresher>(file_.get(), hold, hold_ends_);
  } catch (const std::system_error& error) {
    return std::unexpected(error.code());
  }
  return {};
}

bool DeviceLock::still_held() const {
  return held_ && os::MonotonicClock::now() < hold_ends_ &&
         is_own_lock_file(dir_.get(), file_.get());
}

void DeviceLock::release() {
  if (!held_) return;
  held_ = false;
  refresher_.reset();
  {
    RemovalGuard guard(dir_.get());
    // Another shell may have taken the lock over (the file at the path is then a newer one):
    // that lock is not ours to remove.
    if (guard.may_remove() && is_own_lock_file(dir_.get(), file_.get())) {
      ::unlinkat(dir_.get(), kDeviceLockFileName.data(), 0);
    }
  }
  file_.reset();
  dir_.reset();
}

std::expected<DeviceLock, LockFailure> acquire_device_lock(const SigninDir& dir,
                                                           std::chrono::milliseconds wait,
                                                           LockHold hold) {
  auto dir_fd = open_signin_dir(dir, /*create=*/true);
  if (!dir_fd) return std::unexpected(LockFailure{false, os::io_error_text(dir_fd.error())});
  const auto path = dir.path / kDeviceLockFileName;
  const auto started = os::MonotonicClock::now();
  const int mode = dir.in_shared_temp ? 0600 : 0644;
  for (;;) {
    auto file = os::open_at(dir_fd->get(), kDeviceLockFileName,
                            O_RDWR | O_CREAT | O_EXCL | signin_file_flags(dir), mode);
    if (file) {
      // Nobody reads the content; a failure to write it does not weaken the lock.
      (void)os::write_all(file->get(), std::to_string(::getpid()) + "\n");
      DeviceLock lock(path, std::move(*dir_fd), std::move(*file), hold);
      // Unrefreshed, a lock held across slow calls would be taken for an abandoned one; better
      // not to hold it at all.
      if (auto started = lock.start_refresh(hold); !started) {
        lock.release();
        return std::unexpected(LockFailure{false, os::io_error_text(started.error())});
      }
      return lock;
    }
    if (file.error() != std::errc::file_exists) {
      return std::unexpected(LockFailure{false, os::io_error_text(file.error())});
    }
    if (remove_if_stale(dir_fd->get()) != StaleOutcome::kKept) continue;
    if (os::MonotonicClock::now() - started >= wait) return std::unexpected(LockFailure{true, {}});
    os::sleep_for(kLockRetryInterval);
  }
}

void release_device_lock(DeviceLock& lock) { lock.release(); }

}  // namespace quillet::signin
