/*
 * Writes `1` into environment variables; the defaults stop at the first failed write, leaving
 * later names untouched.
 */
#include "src/web_engine_env.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace quillet {

std::expected<void, std::string> set_env_to_one(std::string_view name) {
  // setenv needs a terminated string, which a string_view does not promise.
  const std::string variable(name);
  if (::setenv(variable.c_str(), "1", 1) != 0) {
    // errno is captured before the message's string work, which could overwrite it.
    const auto error = std::error_code(errno, std::system_category());
    return std::unexpected("failed to set environment variable `" + variable +
                           "` to `1`: " + error.message());
  }
  return {};
}

std::expected<void, std::string> set_web_engine_defaults() {
  constexpr std::array kVariables{"WEBKIT_DISABLE_DMABUF_RENDERER",
                                  "WEBKIT_DISABLE_COMPOSITING_MODE"};
  for (const char* name : kVariables) {
    if (std::getenv(name) != nullptr) continue;
    if (auto set = set_env_to_one(name); !set) return set;
  }
  return {};
}

}  // namespace quillet
