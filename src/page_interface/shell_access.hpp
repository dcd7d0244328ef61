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

// The argument `rid`.
std::expected<ResourceId, std::string> read_resource_id(const CommandCall& call);

std::string unknown_resource_text(ResourceId id);

// The caller's resource `rid` when it is a T; `kind` names T in the failure text.
template <class T>
std::expected<std::shared_ptr<T>, std::string> find_resource(const CommandCall& call,
                                                             std::string_view kind) {
  auto table = resource_table(call);
  if (!table) return std::unexpected(std::move(table.error()));
  auto owner = caller_label(call);
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto id = read_resource_id(call);
  if (!id) return std::unexpected(std::move(id.error()));
  std::shared_ptr<Resource> found = (*table)->find_any(*owner, *id);
  if (!found) return std::unexpected(unknown_resource_text(*id));
  auto typed = std::dynamic_pointer_cast<T>(std::move(found));
  if (!typed) {
    return std::unexpected("resource id " + std::to_string(*id) + " is not " + std::string(kind));
  }
  return typed;
}

}  // namespace quillet::page_interface
