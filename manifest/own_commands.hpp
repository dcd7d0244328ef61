// The program's own command names: the only list a new own command has to join.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "manifest/permission_manifest.hpp"

namespace quillet::manifest {

// The `tavi_` names are granted but answered by no handler, so a call of them fails as an
// unknown command instead of as a refusal.
inline constexpr std::array<std::string_view, 20> kOwnCommandNames = {
    "kelbo_app_ready",
    "kelbo_gate_open",
    "kelbo_gate_show",
    "kelbo_open_app_window",
    "kelbo_open_window",
    "kelbo_signin_forget",
    "kelbo_signin_forget_here",
    "kelbo_signin_mint",
    "kelbo_signin_share",
    "kelbo_signin_state",
    "kelbo_update_begin",
    "kelbo_update_chunk",
    "kelbo_update_install",
    "kelbo_window_ctl",
    "tavi_devtools",
    "tavi_private_window",
    "tavi_set_options",
    "tts_available",
    "tts_speak",
    "tts_stop",
};

enum class PermissionKind { kAllow, kDeny };

// "allow-" or "deny-", then the command name with every "_" written as "-".
std::string permission_identifier(PermissionKind kind, std::string_view command);

// The own manifest: an allowing and a denying entry for every own command, and nothing else.
PermissionManifest build_app_permission_manifest();

}  // namespace quillet::manifest
