/*
 * Chooses the sign-in directory from the environment and opens it as a descriptor, relative to
 * which callers then open the files inside. The choice also sets in_shared_temp, and that flag
 * decides how strictly the directory and its files are opened later. Only the temp-directory
 * fallback sets it.
 */
#include "shared-signin/signin_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/env.hpp"

namespace quillet::signin {
namespace {

constexpr std::string_view kDirNamePrefix = "kelbo-signin-";

std::expected<os::UniqueFd, std::error_code> open_private_temp_dir(
    const std::filesystem::path& path, bool create) {
  if (create) {
    if (auto parent = os::create_dir_all(path.parent_path()); !parent) {
      return std::unexpected(parent.error());
    }
    // An existing directory is no error here, since the checks below judge it just like a new one.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(os::last_os_error());
    }
  }
  // Checked through the opened descriptor, so the directory cannot be swapped after the check.
  auto fd = os::open_at(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!fd) return std::unexpected(fd.error());
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return std::unexpected(os::last_os_error());
  const bool owned = info.st_uid == ::geteuid();
  // Mode 0755 passes and 0775 does not: others may read the directory, but not add or replace
  // files in it.
  const bool others_may_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (!S_ISDIR(info.st_mode) || !owned || others_may_write) {
    return std::unexpected(std::make_error_code(std::errc::operation_not_permitted));
  }
  return fd;
}

}  // namespace

std::uint32_t home_hash(std::optional<std::string_view> home) {
  std::uint32_t hash = kHomeHashStart;
  for (char byte : home.value_or(std::string_view{})) {
    // Without the cast, a byte such as 0xE9 would sign-extend where char is signed and alter the
    // upper 24 bits too.
    hash ^= static_cast<unsigned char>(byte);
    hash *= kHomeHashMultiplier;
  }
  return hash;
}

SigninDir signin_dir() {
  if (auto named = os::read_env_var("KELBO_SIGNIN_DIR"); named && !named->empty()) {
    return {std::filesystem::path(*named), false};
  }
  const auto home = os::read_env_text("HOME");
  // The name takes 22 bytes: 13 of prefix, 8 hex digits and the terminator.
  char name[32];
  std::snprintf(name, sizeof name, "%s%08x", kDirNamePrefix.data(),
                static_cast<unsigned>(home_hash(home)));
  if (auto runtime = os::read_env_var("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    return {std::filesystem::path(*runtime) / name, false};
  }
  return {os::temp_dir() / name, true};
}

std::expected<os::UniqueFd, std::error_code> open_signin_dir(const SigninDir& dir, bool create) {
  if (dir.in_shared_temp) return open_private_temp_dir(dir.path, create);
  if (create) {
    if (auto made = os::create_dir_all(dir.path); !made) return std::unexpected(made.error());
  }
  return os::open_at(AT_FDCWD, dir.path, O_RDONLY | O_DIRECTORY);
}

int signin_file_flags(const SigninDir& dir) { return dir.in_shared_temp ? O_NOFOLLOW : 0; }

}  // namespace quillet::signin
