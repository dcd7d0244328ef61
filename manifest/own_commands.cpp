#include "manifest/own_commands.hpp"

namespace quillet::manifest {

std::string permission_identifier(PermissionKind kind, std::string_view command) {
  std::string identifier = kind == PermissionKind::kAllow ? "allow-" : "deny-";
  for (char c : command) identifier.push_back(c == '_' ? '-' : c);
  return identifier;
}

PermissionManifest build_app_permission_manifest() {
  PermissionManifest manifest;
  for (std::string_view command : kOwnCommandNames) {
    std::string allow = permission_identifier(PermissionKind::kAllow, command);
    std::string deny = permission_identifier(PermissionKind::kDeny, command);
    manifest.permissions.emplace(allow, PermissionEntry{.identifier = allow,
                                                        .commands_allowed = {std::string(command)},
                                                        .commands_denied = {}});
    manifest.permissions.emplace(deny, PermissionEntry{.identifier = deny,
                                                       .commands_allowed = {},
                                                       .commands_denied = {std::string(command)}});
  }
  return manifest;
}

}  // namespace quillet::manifest
