// Releasing what a page made: its images, menus and menu items.
#include "src/page_interface/modules.hpp"
#include "src/page_interface/shell_access.hpp"

namespace quillet::page_interface {
namespace {

Reply release(CommandCall& call) {
  auto named = named_resource(call);
  if (!named) return std::unexpected(std::move(named.error()));
  if (!named->table->release(named->owner, named->id)) {
    return std::unexpected(unknown_resource_text(named->id));
  }
  return nullptr;
}

constexpr NativeCommand kOperations[] = {
    {"resources.release", release},
};

}  // namespace

std::span<const NativeCommand> resources_module_operations() { return kOperations; }

}  // namespace quillet::page_interface
