/*
 * Builds the text a window's initialization script is made of: a prelude of assignments that
 * varies by window, then a bridge text filled once and shared. Values enter both parts through
 * quote_for_script.
 */
#include "src/init_script.hpp"

#include "quillet/build_settings.hpp"
#include "scripts/scripts.hpp"
#include "src/script_quote.hpp"

namespace quillet {

std::string init_script_prelude(std::string_view panel_address,
                                std::optional<std::string_view> boot_language) {
  std::string prelude = "window.__KL_PANEL_URL=" + quote_for_script(panel_address) + ";\n";
  if (boot_language) {
    prelude += "window.__KL_BOOT_LANG=" + quote_for_script(*boot_language) + ";\n";
  }
  return prelude;
}

std::string_view desktop_bridge_script() {
  static const std::string script = [] {
    constexpr std::string_view kToken = "__KELBO_MAKER_DOMAIN__";
    std::string text(scripts::kDesktopBridgeTemplate);
    const std::size_t at = text.find(kToken);
    // Only the first occurrence is filled; a template without the token is kept as it is.
    if (at != std::string::npos) {
      text.replace(at, kToken.size(), quote_for_script(settings::kMakerDomain));
    }
    return text;
  }();
  // The view refers to the static string, so it outlives this call.
  return script;
}

std::string compose_init_script(std::string_view prelude, std::string_view bridge_script) {
  std::string script;
  script.reserve(prelude.size() + bridge_script.size());
  script.append(prelude);
  script.append(bridge_script);
  return script;
}

}  // namespace quillet
