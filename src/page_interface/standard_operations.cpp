#include "src/page_interface/modules.hpp"

namespace quillet::page_interface {

const NativeCommand* find_standard_operation(std::string_view name) {
  const std::span<const NativeCommand> modules[] = {
      app_module_operations(),       event_module_operations(),   image_module_operations(),
      menu_module_operations(),      path_module_operations(),    resources_module_operations(),
      webview_module_operations(),   window_module_operations(),
  };
  for (const auto& operations : modules) {
    for (const NativeCommand& operation : operations) {
      if (operation.name == name) return &operation;
    }
  }
  return nullptr;
}

}  // namespace quillet::page_interface
