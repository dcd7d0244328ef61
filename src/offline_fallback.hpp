// The main window's offline fallback: every failed load that is not a cancellation shows the
// offline page in place of the web engine's error page.
#pragma once

#include "platform/shell/shell.hpp"
#include "src/offline_page.hpp"

namespace quillet {

// Event-loop thread only. The state lives as long as the window's web view.
void install_offline_fallback(shell::Window& window, OfflinePageState state);

}  // namespace quillet
