#include "manifest/standard_operations.hpp"

#include <algorithm>

#include "src/page_interface/modules.hpp"

namespace quillet::page_interface {
namespace {

// Granted operations that this shell does not carry: they pass admission and are then answered
// as unknown under their bare operation name, as the shell's modules name them.
constexpr std::string_view kWithoutHandler[] = {
    "app.listen_to_platform", "app.unlisten_platform",   "webview.toggle_devtools",
    "window.activity_name",   "window.scene_identifier",
};

// The shell has no tray module at all.
constexpr std::string_view kAbsentModule = "tray";

std::string_view operation_of(std::string_view name) { return name.substr(name.find('.') + 1); }

Reply answer_without_handler(CommandCall& call) {
  return std::unexpected("Command " + std::string(operation_of(call.name)) + " not found");
}

Reply answer_absent_module(CommandCall&) {
  return std::unexpected("plugin " + std::string(kAbsentModule) + " not found");
}

constexpr NativeCommand kWithoutHandlerRow{"", answer_without_handler};
constexpr NativeCommand kAbsentModuleRow{"", answer_absent_module};

bool is_absent_module_operation(std::string_view name) {
  if (!name.starts_with(kAbsentModule) || name.size() <= kAbsentModule.size() ||
      name[kAbsentModule.size()] != '.') {
    return false;
  }
  const std::string_view operation = name.substr(kAbsentModule.size() + 1);
  return std::ranges::find(manifest::standard_operations::kTrayGranted, operation) !=
         std::end(manifest::standard_operations::kTrayGranted);
}

}  // namespace

const NativeCommand* find_standard_operation(std::string_view name) {
  const std::span<const NativeCommand> modules[] = {
      app_module_operations(),     event_module_operations(),  image_module_operations(),
      menu_module_operations(),    path_module_operations(),   resources_module_operations(),
      webview_module_operations(), window_module_operations(),
  };
  for (const auto& operations : modules) {
    for (const NativeCommand& operation : operations) {
      if (operation.name == name) return &operation;
    }
  }
  if (std::ranges::find(kWithoutHandler, name) != std::end(kWithoutHandler)) {
    return &kWithoutHandlerRow;
  }
  if (is_absent_module_operation(name)) return &kAbsentModuleRow;
  return nullptr;
}

}  // namespace quillet::page_interface
