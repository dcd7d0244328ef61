#include "src/start_address.hpp"

#include "url/url.hpp"

namespace quillet {

std::string choose_start_address(std::string_view panel_address,
                                 std::span<const std::optional<std::string>> args) {
  if (args.size() < 2 || !args[1]) return std::string(panel_address);
  const std::string& candidate = *args[1];
  const auto typed = url::parse(candidate);
  const auto panel = url::parse(panel_address);
  if (!typed || !panel) return std::string(panel_address);
  // Host texts are compared as the parser normalises them, so letter case and IDNA forms of the
  // panel host are accepted; port, path, query, fragment and user info are not looked at.
  const bool accepted = typed->scheme == "https" && typed->host.has_value() &&
                        typed->host_text() == panel->host_text();
  return accepted ? candidate : std::string(panel_address);
}

}  // namespace quillet
