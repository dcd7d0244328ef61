// The page interface's application, path and web-view queries over GTK and GLib.
#pragma once

#include <memory>

#include "platform/bridge/page_interface_host.hpp"
#include "platform/shell/shell.hpp"

namespace quillet::shell {

// The shell must outlive the host.
std::unique_ptr<PageInterfaceHost> make_page_interface_host(Shell& shell);

}  // namespace quillet::shell
