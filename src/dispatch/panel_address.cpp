/*
 * Parses the built-in panel address on first use and keeps the outcome, success or failure, for
 * later calls.
 */
#include "src/dispatch/panel_address.hpp"

#include <optional>

#include "quillet/build_settings.hpp"

namespace quillet {

const url::Url* panel_address() {
  static const std::optional<url::Url> parsed = [] -> std::optional<url::Url> {
    auto result = url::parse(settings::kPanelAddress);
    if (!result) return std::nullopt;
    return std::move(*result);
  }();
  // Points into the static optional; callers must not free it.
  return parsed ? &*parsed : nullptr;
}

const std::string& panel_host() {
  static const std::string host = panel_address() ? panel_address()->host_text() : std::string();
  return host;
}

}  // namespace quillet
