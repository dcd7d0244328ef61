// Releasing what a page made: its images, menus and menu items.
#include "src/page_interface/modules.hpp"
#include "src/page_interface/shell_access.hpp"

namespace quillet::page_interface {
namespace {

Reply release(CommandCall& call) {
  auto table = resource_table(call);
  if (!table) return std::unexpected(std::move(table.error()));
  auto owner = caller_label(call);
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto id = read_resource_id(call);
  if (!id) return std::unexpected(std::move(id.error()));
  if (!(*table)->release(*owner, *id)) return std::unexpected(unknown_resource_text(*id));
  return nullptr;
}

constexpr NativeCommand kOperations[] = {
    {"resources.release", release},
};

}  // namespace

std::span<const NativeCommand> resources_module_operations() { return kOperations; }

}  // namespace quillet::page_interface
