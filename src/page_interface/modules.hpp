// The operations of the standard page interface that the shell answers, module by module. Each
// row's name is the full name the page sends ("window.is_maximized").
#pragma once

#include <span>

#include "src/dispatch/command_table.hpp"

namespace quillet::page_interface {

std::span<const NativeCommand> app_module_operations();
std::span<const NativeCommand> event_module_operations();
std::span<const NativeCommand> image_module_operations();
std::span<const NativeCommand> menu_module_operations();
std::span<const NativeCommand> path_module_operations();
std::span<const NativeCommand> resources_module_operations();
std::span<const NativeCommand> webview_module_operations();
std::span<const NativeCommand> window_module_operations();

// The row of `name` in any module, or nullptr.
const NativeCommand* find_standard_operation(std::string_view name);

}  // namespace quillet::page_interface
