// Whether a call comes from the application's own page: an https page on the panel host in the
// main window. Judged on the document that sent the call, the same address admission judged,
// never on whatever the window shows when the command body asks.
#pragma once

#include "platform/bridge/command_call.hpp"

namespace quillet {

bool is_own_page(const CommandCall& call);

}  // namespace quillet
