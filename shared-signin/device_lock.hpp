// The device lock: one file in the sign-in directory whose existence keeps the maker's shells
// of one user from changing the shared record at the same time.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/os/files.hpp"
#include "shared-signin/signin_dir.hpp"

namespace quillet::signin {

inline constexpr std::chrono::milliseconds kDeviceLockWait{3000};
inline constexpr std::chrono::seconds kStaleLockAge{20};
inline constexpr std::chrono::milliseconds kLockRetryInterval{40};
// How often a holder renews its lock file's modification time, well inside kStaleLockAge, so
// that a lock held across slow network calls is never taken for an abandoned one.
inline constexpr std::chrono::seconds kLockRefreshInterval{5};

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

 private:
  class Refresher;
  DeviceLock(std::filesystem::path path, os::UniqueFd dir, os::UniqueFd file);
  void release();

  friend std::expected<DeviceLock, LockFailure> acquire_device_lock(const SigninDir& dir,
                                                                    std::chrono::milliseconds wait);
  friend void release_device_lock(DeviceLock& lock);

  std::filesystem::path path_;
  bool held_ = false;
  os::UniqueFd dir_;
  // Kept open while held: it renews the modification time and proves at release that the file
  // at the path is still this holder's.
  os::UniqueFd file_;
  std::unique_ptr<Refresher> refresher_;
};

// Creates the directory when needed, then tries to create the lock file exclusively every
// kLockRetryInterval until `wait` has passed, removing a lock file older than kStaleLockAge.
std::expected<DeviceLock, LockFailure> acquire_device_lock(const SigninDir& dir,
                                                           std::chrono::milliseconds wait);

// Removes the lock file when it is still this holder's own; a second release does nothing.
void release_device_lock(DeviceLock& lock);

}  // namespace quillet::signin
