// A capability as written, and its resolution against the permission manifests.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/capability.hpp"
#include "manifest/permission_manifest.hpp"

namespace quillet::manifest {

struct CapabilityDefinition {
  // Permission or set identifiers: a bare name is in the own manifest, "key:name" in manifest
  // "key" ("core:default" is the default set of "core").
  std::vector<std::string> permissions;
  bool local = false;                       // pages the shell serves itself
  std::vector<std::string> remote_origins;  // URL pattern constructor strings
  std::vector<std::string> windows;         // label patterns
  std::vector<std::string> webviews;        // label patterns
};

struct CapabilityError {
  std::string message;
};

// The name under which a page sends a command of a manifest: own commands keep their plain name;
// a command of a standard manifest "core:<module>" is sent as "<module>.<command>".
std::string command_key(std::string_view manifest_key, std::string_view command);

// Gives every command that a named permission allows (or denies) one grant per origin, local
// first, then the remote origins in their order.
std::expected<ResolvedCapability, CapabilityError> resolve_capability(
    const CapabilityDefinition& definition, const PermissionManifests& manifests);

// This program's capability: the own commands' allowing permissions and the standard default
// sets ("core:default"), local pages and the maker's three https origins, and the windows
// "main", "kelbo-battle-*" and "private-*".
CapabilityDefinition app_capability_definition();

inline constexpr std::array<std::string_view, 3> kCapabilityWindowPatterns = {
    "main", "kelbo-battle-*", "private-*"};

// The https origins of the maker whose pages may call commands, in grant order: the panel host
// (the sign-in origin's very text), the second maker host, and every sub-host of the maker's
// domain.
std::array<std::string, 3> capability_remote_origins();

}  // namespace quillet::manifest
