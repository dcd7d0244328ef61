// The web engine's environment defaults.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quillet {

// Sets `name` to "1" in the process environment; the error is the platform's message naming
// the variable and the value.
std::expected<void, std::string> set_env_to_one(std::string_view name);

// WEBKIT_DISABLE_DMABUF_RENDERER and WEBKIT_DISABLE_COMPOSITING_MODE become "1" unless present,
// with any value, the empty one included: under software rendering WebKit then starts sooner
// and uses less memory.
std::expected<void, std::string> set_web_engine_defaults();

}  // namespace quillet
