// kelbo_open_app_window: starts a further copy of the program on an address of the panel host.
#pragma once

#include "platform/bridge/command_call.hpp"

namespace quillet {

Reply open_app_window(CommandCall& call);

}  // namespace quillet
