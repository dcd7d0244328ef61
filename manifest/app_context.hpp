// The application manifest: identity, configuration, embedded pages, icon, page scripts and
// permissions, built once at start and handed to the web-view shell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/capability.hpp"
#include "manifest/embedded_assets.hpp"
#include "manifest/permission_manifest.hpp"
#include "manifest/semantic_version.hpp"
#include "manifest/window_icon.hpp"

namespace quillet::manifest {

// The settings that differ from the web-view shell's defaults.
struct ShellConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;  // also names the browsing-data folder
  std::filesystem::path frontend_dist;
  bool with_global_api = true;
  bool bundle_active = true;
  std::vector<std::filesystem::path> bundle_icons;  // paths of the build machine, never opened
};

struct PackageIdentity {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct PermissionPart {
  PermissionManifests manifests;
  ResolvedCapability capability;
};

struct AppContext {
  ShellConfiguration configuration;
  std::unique_ptr<const AssetProvider> assets;
  WindowIcon default_window_icon;
  std::optional<std::span<const std::uint8_t>> app_icon;  // none
  PackageIdentity package_identity;
  PermissionPart permissions;
  std::vector<std::string_view> global_scripts;  // injected in this order into every top frame
};

// Cannot fail but by running out of memory: every input is a constant of the build. A constant
// that did not compile would be a build defect; it stops the program with a message.
AppContext build_app_context(EmbeddedAssets assets);

}  // namespace quillet::manifest
