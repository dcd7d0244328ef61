// Files and folders: an owned file descriptor and the few whole-file operations built on it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace quillet::os {

// Owns one file descriptor and closes it when dropped.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The calling thread's last OS error (errno) as an error code.
std::error_code last_os_error();

// Creates `path` and any missing parents; an existing directory is success.
std::expected<void, std::error_code> create_dir_all(const std::filesystem::path& path);

// As create_dir_all, but every folder it creates is 0700 whatever the umask, and `path` itself,
// when it already exists and belongs to this user, is narrowed to 0700: what it holds is the
// user's alone. Folders above `path` that already exist are left as they are.
std::expected<void, std::error_code> create_private_dir_all(const std::filesystem::path& path);

// Opens `path` relative to the directory `dir_fd` (or the working directory for AT_FDCWD),
// retrying when a signal interrupts the call.
std::expected<UniqueFd, std::error_code> open_at(int dir_fd, const std::filesystem::path& path,
                                                 int flags, int mode = 0);

// Reads from the descriptor's current position to the end.
std::expected<std::string, std::error_code> read_all(int fd);

// Writes every byte, repeating interrupted and partial writes.
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes);

}  // namespace quillet::os
