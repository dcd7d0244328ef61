#include "manifest/app_context.hpp"

#include <cstdio>
#include <cstdlib>

#include "manifest/capability_definition.hpp"
#include "manifest/own_commands.hpp"
#include "quillet/build_settings.hpp"
#include "scripts/scripts.hpp"

namespace quillet::manifest {
namespace {

constexpr std::string_view kProductName = "Kelbo-quillet";
constexpr std::string_view kVersion = "1.0.0";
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
  auto capability = resolve_capability(app_capability_definition(), manifests);
  if (!capability) stop("invalid capability", capability.error().message);
  // TEMPORARY, until the standard permission sets are resolved into the capability: the four
  // event operations get the grants of an own command.
  {
    CommandGrantTable allowed = capability->allowed_commands();
    const std::vector<CommandGrant> grants = allowed.at("kelbo_update_chunk");
    for (const char* operation : {"event.listen", "event.unlisten", "event.emit", "event.emit_to"}) {
      allowed.emplace(operation, grants);
    }
    *capability = ResolvedCapability(std::move(allowed), capability->denied_commands(),
                                     capability->has_app_permission_manifest());
  }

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
      .global_scripts = {scripts::kGlobalApiScript},
  };
}

}  // namespace quillet::manifest
