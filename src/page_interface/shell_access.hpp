// What the page interface's module bodies share: the way to the running shell's services and
// the reading of a resource id, each with one failure text.
#pragma once

#include <expected>
#include <string>

#include "platform/bridge/command_call.hpp"
#include "platform/bridge/page_interface_host.hpp"
#include "platform/bridge/resource_table.hpp"

namespace quillet::page_interface {

std::expected<PageInterfaceHost*, std::string> interface_host(const CommandCall& call);
std::expected<ResourceTable*, std::string> resource_table(const CommandCall& call);

// The label of the web view whose page made the call: the owner of the resources it makes.
std::expected<std::string, std::string> caller_label(const CommandCall& call);

std::string unknown_resource_text(ResourceId id);

// The resource a call names: the table, the caller's label that owns it and the argument `rid`.
struct NamedResource {
  ResourceTable* table = nullptr;
  std::string owner;
  ResourceId id = 0;
};
std::expected<NamedResource, std::string> named_resource(const CommandCall& call);

// The caller's resource `rid` when it is a T; `kind` names T in the failure text.
template <class T>
std::expected<std::shared_ptr<T>, std::string> find_resource(const CommandCall& call,
                                                             std::string_view kind) {
  auto named = named_resource(call);
  if (!named) return std::unexpected(std::move(named.error()));
  const ResourceId id = named->id;
  std::shared_ptr<Resource> found = named->table->find_any(named->owner, id);
  if (!found) return std::unexpected(unknown_resource_text(id));
  auto typed = std::dynamic_pointer_cast<T>(std::move(found));
  if (!typed) {
    return std::unexpected("resource id " + std::to_string(id) + " is not " + std::string(kind));
  }
  return typed;
}

}  // namespace quillet::page_interface
