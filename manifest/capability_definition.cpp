#include "manifest/capability_definition.hpp"

#include <set>

#include "manifest/own_commands.hpp"
#include "quillet/build_settings.hpp"

namespace quillet::manifest {
namespace {

// Sets may name sets; a chain this deep can only be a cycle.
constexpr int kMaxSetDepth = 16;

struct Reference {
  std::string_view manifest_key;
  std::string_view name;
};

// "key:name" splits at the last ":" ("core:window:default" is "default" of "core:window"); a bare
// name belongs to `home`, the manifest the reference was written in.
Reference split_reference(std::string_view reference, std::string_view home) {
  const std::size_t colon = reference.rfind(':');
  if (colon == std::string_view::npos) return {home, reference};
  return {reference.substr(0, colon), reference.substr(colon + 1)};
}

class PermissionExpander {
 public:
  explicit PermissionExpander(const PermissionManifests& manifests) : manifests_(manifests) {}

  std::expected<void, CapabilityError> expand(Reference reference, int depth = 0) {
    if (depth > kMaxSetDepth) return fail("permission sets nest too deeply at", reference);
    const auto manifest = manifests_.find(reference.manifest_key);
    if (manifest == manifests_.end()) return fail("unknown permission manifest of", reference);
    const PermissionManifest& m = manifest->second;

    const PermissionSet* set = nullptr;
    if (reference.name == "default") {
      if (!m.default_set) return fail("no default set for", reference);
      set = &*m.default_set;
    } else if (const auto entry = m.permissions.find(reference.name);
               entry != m.permissions.end()) {
      for (const std::string& command : entry->second.commands_allowed) {
        allowed_.insert(command_key(reference.manifest_key, command));
      }
      for (const std::string& command : entry->second.commands_denied) {
        denied_.insert(command_key(reference.manifest_key, command));
      }
      return {};
    } else if (const auto named = m.permission_sets.find(reference.name);
               named != m.permission_sets.end()) {
      set = &named->second;
    } else {
      return fail("unknown permission", reference);
    }
    for (const std::string& member : set->permissions) {
      auto expanded = expand(split_reference(member, reference.manifest_key), depth + 1);
      if (!expanded) return expanded;
    }
    return {};
  }

  const std::set<std::string>& allowed() const { return allowed_; }
  const std::set<std::string>& denied() const { return denied_; }

 private:
  static std::unexpected<CapabilityError> fail(std::string_view what, Reference reference) {
    return std::unexpected(CapabilityError{std::string(what) + " \"" +
                                           std::string(reference.manifest_key) + ":" +
                                           std::string(reference.name) + "\""});
  }

  const PermissionManifests& manifests_;
  std::set<std::string> allowed_;
  std::set<std::string> denied_;
};

std::expected<std::vector<LabelPattern>, CapabilityError> compile_labels(
    const std::vector<std::string>& texts) {
  std::vector<LabelPattern> patterns;
  for (const std::string& text : texts) {
    auto pattern = compile_label_pattern(text);
    if (!pattern) {
      return std::unexpected(CapabilityError{"label pattern \"" + text +
                                             "\": " + std::string(describe(pattern.error()))});
    }
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

// One grant per origin, local first. Patterns are compiled once, at start; every command's grants
// are copies that share the compiled origin patterns, which are immutable and safe to test from
// any thread.
std::expected<std::vector<CommandGrant>, CapabilityError> make_grants(
    const CapabilityDefinition& definition) {
  auto windows = compile_labels(definition.windows);
  if (!windows) return std::unexpected(windows.error());
  auto webviews = compile_labels(definition.webviews);
  if (!webviews) return std::unexpected(webviews.error());

  std::vector<GrantOrigin> origins;
  if (definition.local) origins.emplace_back(LocalGrantOrigin{});
  for (const std::string& text : definition.remote_origins) {
    auto pattern = compile_origin_pattern(text);
    if (!pattern) {
      return std::unexpected(
          CapabilityError{"origin pattern \"" + text + "\": " + pattern.error().message});
    }
    origins.emplace_back(RemoteGrantOrigin{std::move(*pattern)});
  }
  std::vector<CommandGrant> grants;
  for (GrantOrigin& origin : origins) {
    grants.push_back(CommandGrant{.origin = std::move(origin),
                                  .window_patterns = *windows,
                                  .webview_patterns = *webviews,
                                  .scope = std::nullopt});
  }
  return grants;
}

CommandGrantTable make_table(const std::set<std::string>& commands,
                             const std::vector<CommandGrant>& grants) {
  CommandGrantTable table;
  if (grants.empty()) return table;  // a capability with no origin grants nothing
  for (const std::string& command : commands) table.emplace(command, grants);
  return table;
}

}  // namespace

std::string command_key(std::string_view manifest_key, std::string_view command) {
  if (manifest_key == kAppManifestKey) return std::string(command);
  constexpr std::string_view kStandardPrefix = "core:";
  if (manifest_key.starts_with(kStandardPrefix)) manifest_key.remove_prefix(kStandardPrefix.size());
  std::string key(manifest_key);
  key += '.';
  key += command;
  return key;
}

std::expected<ResolvedCapability, CapabilityError> resolve_capability(
    const CapabilityDefinition& definition, const PermissionManifests& manifests) {
  PermissionExpander expander(manifests);
  for (const std::string& permission : definition.permissions) {
    auto expanded = expander.expand(split_reference(permission, kAppManifestKey));
    if (!expanded) return std::unexpected(expanded.error());
  }
  auto grants = make_grants(definition);
  if (!grants) return std::unexpected(grants.error());
  return ResolvedCapability(make_table(expander.allowed(), *grants),
                            make_table(expander.denied(), *grants),
                            manifests.contains(kAppManifestKey));
}

std::array<std::string, 3> capability_remote_origins() {
  return {std::string(settings::kSigninOrigin),
          "https://" + std::string(settings::kSecondMakerHost),
          "https://*." + std::string(settings::kMakerDomain)};
}

CapabilityDefinition app_capability_definition() {
  CapabilityDefinition definition;
  for (std::string_view command : kOwnCommandNames) {
    definition.permissions.push_back(permission_identifier(PermissionKind::kAllow, command));
  }
  definition.permissions.push_back("core:default");
  definition.local = true;
  const auto remote_origins = capability_remote_origins();
  definition.remote_origins.assign(remote_origins.begin(), remote_origins.end());
  definition.windows.assign(kCapabilityWindowPatterns.begin(), kCapabilityWindowPatterns.end());
  return definition;
}

}  // namespace quillet::manifest
