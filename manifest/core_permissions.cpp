#include "manifest/core_permissions.hpp"

#include "manifest/own_commands.hpp"
#include "manifest/standard_operations.hpp"

namespace quillet::manifest {
namespace {

constexpr std::string_view kDefaultSet = "default";

void add_entries(PermissionManifest& manifest, std::string_view operation) {
  std::string allow = permission_identifier(PermissionKind::kAllow, operation);
  std::string deny = permission_identifier(PermissionKind::kDeny, operation);
  manifest.permissions.emplace(allow, PermissionEntry{.identifier = allow,
                                                      .commands_allowed = {std::string(operation)},
                                                      .commands_denied = {}});
  manifest.permissions.emplace(deny, PermissionEntry{.identifier = deny,
                                                     .commands_allowed = {},
                                                     .commands_denied = {std::string(operation)}});
}

PermissionManifest module_manifest(const StandardModule& module) {
  PermissionManifest manifest;
  PermissionSet defaults{
      .identifier = std::string(kDefaultSet), .description = "", .permissions = {}};
  for (std::string_view operation : module.granted) {
    add_entries(manifest, operation);
    defaults.permissions.push_back(permission_identifier(PermissionKind::kAllow, operation));
  }
  for (std::string_view operation : module.not_granted) add_entries(manifest, operation);
  manifest.default_set = std::move(defaults);
  return manifest;
}

}  // namespace

std::string core_manifest_key(std::string_view module) { return "core:" + std::string(module); }

PermissionManifests build_core_permission_manifests() {
  PermissionManifests manifests;
  for (const StandardModule& module : kStandardModules) {
    manifests.emplace(core_manifest_key(module.name), module_manifest(module));
  }
  PermissionManifest core;
  core.default_set =
      PermissionSet{.identifier = std::string(kDefaultSet), .description = "", .permissions = {}};
  for (std::string_view module : kCoreDefaultOrder) {
    core.default_set->permissions.push_back(core_manifest_key(module) + ":" +
                                            std::string(kDefaultSet));
  }
  manifests.emplace("core", std::move(core));
  return manifests;
}

}  // namespace quillet::manifest
