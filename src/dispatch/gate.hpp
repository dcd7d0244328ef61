// The page's gate and readiness commands: only the application's own page may call them.
#pragma once

#include "platform/bridge/command_call.hpp"

namespace quillet {

// kelbo_gate_open and kelbo_gate_show: show the calling window.
Reply gate_open_or_show(CommandCall& call);
// kelbo_app_ready: answers null to the own page; it has no other effect.
Reply app_ready(CommandCall& call);

}  // namespace quillet
