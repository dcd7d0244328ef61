#include "platform/os/exe_path.hpp"

namespace quillet::os {

std::expected<std::filesystem::path, std::error_code> exe_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error);
  return path;
}

}  // namespace quillet::os
