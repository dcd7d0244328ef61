// The sign-in directory that the maker's desktop shells of one user all compute the same way.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/os/files.hpp"

namespace quillet::signin {

// FNV-1a over 32 bits with the low half of the 64-bit offset basis, so it equals the low 32
// bits of the 64-bit FNV-1a hash of the same bytes.
inline constexpr std::uint32_t kHomeHashStart = 0x84222325;
inline constexpr std::uint32_t kHomeHashMultiplier = 0x1B3;

struct SigninDir {
  std::filesystem::path path;
  // The directory lies in the system's temporary folder, where other users can create files
  // under a name they can compute. Only then is it used solely when it is a real directory of
  // this user that nobody else can write, and its files are never reached through links.
  bool in_shared_temp = false;

  friend bool operator==(const SigninDir&, const SigninDir&) = default;
};

// HOME_HASH of `home`'s bytes; nothing (HOME unset or not Unicode) hashes no bytes.
std::uint32_t home_hash(std::optional<std::string_view> home);

// KELBO_SIGNIN_DIR when set and not empty, unchanged; else "kelbo-signin-" and HOME_HASH in
// eight lower-case hex digits, under XDG_RUNTIME_DIR when set and not empty, else under the
// temporary folder. Computed afresh on every call; nothing is created or examined.
SigninDir signin_dir();

// Opens the directory for the work on its two files, creating it (and missing parents) first
// when `create` is set. A directory in the shared temporary folder that is a link, belongs to
// someone else or that others may write is refused with EPERM.
std::expected<os::UniqueFd, std::error_code> open_signin_dir(const SigninDir& dir, bool create);

// The open flags that keep the directory's files from being reached through a link where that
// matters (see SigninDir::in_shared_temp).
int signin_file_flags(const SigninDir& dir);

}  // namespace quillet::signin
