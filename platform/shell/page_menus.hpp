// The pages' menus drawn with GTK: menu bars above the web view, context menus over it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/bridge/page_menus.hpp"
#include "platform/shell/shell.hpp"

namespace quillet::shell {

// Sends an event (name, JSON payload) to the page of the window labelled `target`.
using MenuEventSink =
    std::function<void(std::string_view event, std::string_view payload, std::string_view target)>;

// Activations go to `sink`, or, when it is empty, to the shell's event delivery.
std::unique_ptr<PageMenus> make_page_menus(Shell& shell, MenuEventSink sink = {});

}  // namespace quillet::shell
