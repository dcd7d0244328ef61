// The record form of a permission manifest, shared by the own and the standard manifests.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillet::manifest {

// One named permission. Every entry of this program names exactly one command.
struct PermissionEntry {
  std::string identifier;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  friend bool operator==(const PermissionEntry&, const PermissionEntry&) = default;
};

// A named list of permission identifiers. A name without ":" refers to the set's own manifest;
// "manifest:name" refers to another manifest ("core:window:default").
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
  friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, PermissionEntry, std::less<>> permissions;
  std::map<std::string, PermissionSet, std::less<>> permission_sets;
  std::optional<std::string> global_scope_schema;  // JSON schema text
  friend bool operator==(const PermissionManifest&, const PermissionManifest&) = default;
};

// Manifests by key, in byte order of the key.
using PermissionManifests = std::map<std::string, PermissionManifest, std::less<>>;

// The key of the program's own manifest.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";

}  // namespace quillet::manifest
