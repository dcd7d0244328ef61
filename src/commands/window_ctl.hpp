// kelbo_window_ctl: changes the calling window (size, frame, maximized, full screen, focus,
// close).
#pragma once

#include "platform/bridge/command_call.hpp"
#include "platform/runtime/task.hpp"

namespace quillet {

runtime::Task<Reply> window_ctl(CommandCall& call);

}  // namespace quillet
