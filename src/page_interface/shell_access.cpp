#include "src/page_interface/shell_access.hpp"

#include "src/dispatch/arguments.hpp"

namespace quillet::page_interface {
namespace {

constexpr std::string_view kNoShell = "the shell is not running";

}  // namespace

std::expected<PageInterfaceHost*, std::string> interface_host(const CommandCall& call) {
  PageInterfaceHost* host = call.app ? call.app->page_interface_host() : nullptr;
  if (host == nullptr) return std::unexpected(std::string(kNoShell));
  return host;
}

std::expected<ResourceTable*, std::string> resource_table(const CommandCall& call) {
  ResourceTable* table = call.app ? call.app->resources() : nullptr;
  if (table == nullptr) return std::unexpected(std::string(kNoShell));
  return table;
}

std::expected<std::string, std::string> caller_label(const CommandCall& call) {
  auto window = calling_window(call);
  if (!window) return std::unexpected(std::move(window.error()));
  return (*window)->label();
}

std::expected<NamedResource, std::string> named_resource(const CommandCall& call) {
  auto table = resource_table(call);
  if (!table) return std::unexpected(std::move(table.error()));
  auto owner = caller_label(call);
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto id = read_argument<std::uint64_t>(call, "rid");
  if (!id) return std::unexpected(std::move(id.error()));
  return NamedResource{*table, std::move(*owner), *id};
}

std::string unknown_resource_text(ResourceId id) {
  return "resource id " + std::to_string(id) + " not found";
}

}  // namespace quillet::page_interface
