// Web-view queries: which web views there are, and where and how large one is.
#include "src/dispatch/arguments.hpp"
#include "src/page_interface/modules.hpp"
#include "src/page_interface/shell_access.hpp"

namespace quillet::page_interface {
namespace {

// The web view named by the argument `label`, or the calling one.
std::expected<std::string, std::string> target_label(const CommandCall& call) {
  auto named = read_argument<std::optional<std::string>>(call, "label");
  if (!named) return std::unexpected(std::move(named.error()));
  if (*named) return std::move(**named);
  return caller_label(call);
}

Reply list(CommandCall& call) {
  auto host = interface_host(call);
  if (!host) return std::unexpected(std::move(host.error()));
  Json views = Json::array();
  for (const WebViewEntry& view : (*host)->web_views()) {
    views.push_back({{"label", view.label}, {"windowLabel", view.window_label}});
  }
  return views;
}

Reply position(CommandCall& call) {
  auto host = interface_host(call);
  if (!host) return std::unexpected(std::move(host.error()));
  auto label = target_label(call);
  if (!label) return std::unexpected(std::move(label.error()));
  auto point = (*host)->web_view_position(*label);
  if (!point) return std::unexpected(std::move(point.error()));
  return Json{{"x", point->x}, {"y", point->y}};
}

Reply size(CommandCall& call) {
  auto host = interface_host(call);
  if (!host) return std::unexpected(std::move(host.error()));
  auto label = target_label(call);
  if (!label) return std::unexpected(std::move(label.error()));
  auto extent = (*host)->web_view_size(*label);
  if (!extent) return std::unexpected(std::move(extent.error()));
  return Json{{"width", extent->width}, {"height", extent->height}};
}

constexpr NativeCommand kOperations[] = {
    {"webview.list", list},
    {"webview.position", position},
    {"webview.size", size},
};

}  // namespace

std::span<const NativeCommand> webview_module_operations() { return kOperations; }

}  // namespace quillet::page_interface
