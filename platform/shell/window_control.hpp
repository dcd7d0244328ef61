// The window commands' operations over GTK 3 on X11: each one a message to the event loop.
#pragma once

#include <memory>

#include "platform/bridge/window_control.hpp"
#include "platform/shell/shell.hpp"

namespace quillet::shell {

// Secondary windows share the web process of the window labelled `share_process_with` while it
// is open (a related view); each keeps its own content manager, scripts and label.
std::unique_ptr<WindowControl> make_window_control(Shell& shell,
                                                   std::string share_process_with = "main");

}  // namespace quillet::shell
