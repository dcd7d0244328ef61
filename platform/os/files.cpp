#include "platform/os/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quillet::os {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::error_code last_os_error() { return {errno, std::system_category()}; }

std::expected<void, std::error_code> create_dir_all(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return std::unexpected(error);
  // create_directories reports success for an existing path only when it is a directory, but
  // an empty path gives no error at all.
  if (!std::filesystem::is_directory(path, error)) {
    return std::unexpected(error ? error : std::make_error_code(std::errc::not_a_directory));
  }
  return {};
}

std::expected<void, std::error_code> create_private_dir_all(const std::filesystem::path& path) {
  if (path.empty()) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  // One component at a time, each made with its mode: create_directories would apply the umask.
  std::filesystem::path prefix;
  for (const auto& part : path) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(last_os_error());
  }
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_os_error());
  if (!S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
  // A folder made by an earlier run under a 022 umask is 0755; a folder of another user is not
  // ours to change.
  if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    return std::unexpected(last_os_error());
  }
  return {};
}

std::expected<UniqueFd, std::error_code> open_at(int dir_fd, const std::filesystem::path& path,
                                                 int flags, int mode) {
  for (;;) {
    const int fd = ::openat(dir_fd, path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return UniqueFd(fd);
    if (errno != EINTR) return std::unexpected(last_os_error());
  }
}

std::expected<std::string, std::error_code> read_all(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      return bytes;
    } else if (errno != EINTR) {
      return std::unexpected(last_os_error());
    }
  }
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
    } else if (errno != EINTR) {
      return std::unexpected(last_os_error());
    }
  }
  return {};
}

}  // namespace quillet::os
