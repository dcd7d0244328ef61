// The device lock: one file in the sign-in directory whose existence keeps the maker's shells
// of one user from changing the shared record at the same time.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/os/files.hpp"
#include "shared-signin/signin_dir.hpp"

namespace quillet::signin {

inline constexpr std::chrono::milliseconds kDeviceLockWait{3000};
inline constexpr std::chrono::seconds kStaleLockAge{20};
inline constexpr std::chrono::milliseconds kLockRetryInterval{40};
// How often a holder renews its lock file's modification time, well inside kStaleLockAge, so
// that a lock held across slow network calls is never taken for an abandoned one.
inline constexpr std::chrono::seconds kLockRefreshInterval{5};
// How long a holder's lock is renewed at most: more than the longest holder needs (the start-up
// sign-in's two calls of about 35 s with its vault waits). A holder still at work after that is
// stuck; its lock then ages like an abandoned one and is freed kStaleLockAge later, and the
// holder itself may no longer act on it.
inline constexpr std::chrono::seconds kLockHoldLimit{60};

// How a holder keeps its lock (tests shorten both).
struct LockHold {
  std::chrono::milliseconds refresh_interval = kLockRefreshInterval;
  std::chrono::milliseconds limit = kLockHoldLimit;
};

inline constexpr std::string_view kDeviceLockFileName = "device.lock";

struct LockFailure {
  // The lock stayed taken for the whole wait; otherwise `text` is the OS error's description.
  bool timed_out = false;
  std::string text;
};

// The guard of a held lock; releasing it, or dropping it, gives the lock up.
class DeviceLock {
 public:
  DeviceLock(DeviceLock&&) noexcept;
  DeviceLock& operator=(DeviceLock&&) noexcept;
  ~DeviceLock();

  const std::filesystem::path& path() const { return path_; }
  bool held() const { return held_; }

  // Whether the holder may still act under the lock: it is held, within its hold limit, and the
  // file at the lock's path is still the one this holder created (same device and inode), not
  // one of another shell that judged it abandoned (after a suspend or a clock step, say). A
  // holder asks right before each change it makes under the lock.
  bool still_held() const;

 private:
  class Refresher;
  DeviceLock(std::filesystem::path path, os::UniqueFd dir, os::UniqueFd file, LockHold hold);
  std::expected<void, std::error_code> start_refresh(LockHold hold);
  void release();

  friend std::expected<DeviceLock, LockFailure> acquire_device_lock(const SigninDir& dir,
                                                                    std::chrono::milliseconds wait,
                                                                    LockHold hold);
  friend void release_device_lock(DeviceLock& lock);

  std::filesystem::path path_;
  bool held_ = false;
  os::UniqueFd dir_;
  // Kept open while held: it renews the modification time and proves that the file at the path
  // is still this holder's.
  os::UniqueFd file_;
  std::chrono::steady_clock::time_point hold_ends_{};
  std::unique_ptr<Refresher> refresher_;
};

// Creates the directory when needed, then tries to create the lock file exclusively every
// kLockRetryInterval until `wait` has passed, removing a lock file older than kStaleLockAge.
// A lock whose refresh cannot be started is given back at once, as a failure text.
std::expected<DeviceLock, LockFailure> acquire_device_lock(const SigninDir& dir,
                                                           std::chrono::milliseconds wait,
                                                           LockHold hold = {});

// Removes the lock file when it is still this holder's own; a second release does nothing.
void release_device_lock(DeviceLock& lock);

}  // namespace quillet::signin
