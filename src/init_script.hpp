// The initialization script of the shell's windows: the prelude, then the desktop bridge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// "window.__KL_PANEL_URL=" Q(panel_address) ";" LF, then, for the main window (with a boot
// language), "window.__KL_BOOT_LANG=" Q(boot_language) ";" LF.
std::string init_script_prelude(std::string_view panel_address,
                                std::optional<std::string_view> boot_language);

// The desktop bridge script, the same text for every window: the embedded script with the
// maker's domain written in as a quoted string literal.
std::string_view desktop_bridge_script();

// The prelude immediately followed by `bridge_script`, unchanged.
std::string compose_init_script(std::string_view prelude, std::string_view bridge_script);

}  // namespace quillet
