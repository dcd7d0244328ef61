// Whether a call comes from the application's own page: an https page on the panel host in the
// main window. Asked afresh on every call, since the window may have navigated since the last.
#pragma once

#include "platform/bridge/command_call.hpp"

namespace quillet {

// Reads the web view's committed address; on a worker thread that waits for the event loop.
bool is_own_page(const CallingWebView& view);

}  // namespace quillet
