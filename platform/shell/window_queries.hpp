// The window module's questions answered from GTK and GDK.
#pragma once

#include <memory>

#include "platform/bridge/window_queries.hpp"
#include "platform/shell/shell.hpp"

namespace quillet::shell {

std::unique_ptr<WindowQueries> make_window_queries(Shell& shell);

}  // namespace quillet::shell
