#include "manifest/app_context.hpp"

#include <cstdio>
#include <cstdlib>

#include "manifest/app_identity.hpp"
#include "manifest/capability_definition.hpp"
#include "manifest/core_permissions.hpp"
#include "manifest/own_commands.hpp"
#include "quillet/build_settings.hpp"
#include "scripts/scripts.hpp"

namespace quillet::manifest {
namespace {

constexpr std::string_view kAuthors = "Kelbo";
constexpr std::string_view kDescription = "Kelbo desktop standalone \u2014 quillet";
constexpr std::string_view kPackageName = "kelbo_quillet";

// The packaging icon list, relative to the source folder, in packaging order.
constexpr std::string_view kBundleIconFiles[] = {
    "desktop-icons/32x32.png", "desktop-icons/128x128.png", "desktop-icons/128x128@2x.png",
    "desktop-icons/icon.png",  "desktop-icons/icon.ico",
};

// Every input is a constant of the build, so this is a defect of the build itself: stop before
// any window exists, as a failed start-up does.
[[noreturn]] void stop(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace

AppContext build_app_context(EmbeddedAssets assets) {
  const std::filesystem::path source_dir(settings::kSourceDir);
  ShellConfiguration configuration{
      .product_name = std::string(kProductName),
      .version = std::string(kVersion),
      .identifier = std::string(settings::kAppIdentifier),
      .frontend_dist = source_dir / "dist-stub",
      .with_global_api = true,
      .bundle_active = true,
      .bundle_icons = {},
  };
  for (std::string_view icon : kBundleIconFiles)
    configuration.bundle_icons.push_back(source_dir / icon);

  auto provider = std::make_unique<const EmbeddedAssets>(std::move(assets));

  auto version = parse_semantic_version(kVersion);
  if (!version) stop("invalid package version", describe(version.error()));

  PermissionManifests manifests;
  manifests.emplace(kAppManifestKey, build_app_permission_manifest());
  manifests.merge(build_core_permission_manifests());
  auto capability = resolve_capability(app_capability_definition(), manifests);
  if (!capability) stop("invalid capability", capability.error().message);

  return AppContext{
      .configuration = std::move(configuration),
      .assets = std::move(provider),
      .default_window_icon = default_window_icon(),
      .app_icon = std::nullopt,
      .package_identity = PackageIdentity{.name = std::string(kProductName),
                                          .version = std::move(*version),
                                          .authors = kAuthors,
                                          .description = kDescription,
                                          .package_name = kPackageName},
      .permissions =
          PermissionPart{.manifests = std::move(manifests), .capability = std::move(*capability)},
      // The shell's own page scripts, then the page API.
      .global_scripts = {scripts::kDragRegionScript, scripts::kGlobalApiScript},
  };
}

}  // namespace quillet::manifest
