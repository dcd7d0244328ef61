#include "platform/bridge/app_handle.hpp"

#include "platform/os/exe_path.hpp"

namespace quillet {

std::expected<std::string, std::error_code> AppHandle::program_path() const {
  return default_program_path();
}

std::expected<std::string, std::error_code> AppHandle::default_program_path() {
  auto path = os::exe_path();
  if (!path) return std::unexpected(path.error());
  return path->string();
}

}  // namespace quillet
