#include "platform/os/env.hpp"

#include <cstdlib>

#include "platform/os/utf8.hpp"

namespace quillet::os {

std::optional<std::string> read_env_var(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> read_env_text(std::string_view name) {
  auto value = read_env_var(name);
  if (!value || !is_well_formed_utf8(*value)) return std::nullopt;
  return value;
}

std::filesystem::path temp_dir() {
  if (auto named = read_env_var("TMPDIR"); named && !named->empty()) return *named;
  return "/tmp";
}

}  // namespace quillet::os
