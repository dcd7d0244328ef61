/*
 * Covers the path from permission manifests to the command tables of a resolved capability. The
 * app's own manifest is built and inspected first, then the keys under which commands are filed.
 * The later tests feed a small set of manifests and a local capability to resolve_capability, once
 * to see what lands in the allowed and denied tables and then to see what the errors name.
 */
#include <gtest/gtest.h>

#include "manifest/capability_definition.hpp"
#include "manifest/own_commands.hpp"

namespace quillet::manifest {
namespace {

TEST(AppPermissionManifest, HasAnAllowingAndADenyingEntryPerOwnCommand) {
  const PermissionManifest manifest = build_app_permission_manifest();
  EXPECT_FALSE(manifest.default_set);
  EXPECT_TRUE(manifest.permission_sets.empty());
  EXPECT_FALSE(manifest.global_scope_schema);
  ASSERT_EQ(manifest.permissions.size(), 2 * kOwnCommandNames.size());
  // Pins the number of own commands at 20, with two entries for each. The line above follows the
  // command list by itself, so this one has to be changed by hand when a command is added or
  // removed.
  ASSERT_EQ(manifest.permissions.size(), 40u);

  for (const auto& [identifier, entry] : manifest.permissions) {
    SCOPED_TRACE(identifier);
    EXPECT_EQ(entry.identifier, identifier);
    // The sum lets an entry either allow one command or deny one, but not both and not neither.
    EXPECT_EQ(entry.commands_allowed.size() + entry.commands_denied.size(), 1u);
    // Identifiers are spelled with hyphens where command names have underscores:
    // kelbo_signin_forget_here becomes allow-kelbo-signin-forget-here.
    EXPECT_EQ(identifier.find('_'), std::string::npos);
  }

  const auto allow = manifest.permissions.find("allow-kelbo-signin-forget-here");
  ASSERT_NE(allow, manifest.permissions.end());
  EXPECT_EQ(allow->second.commands_allowed, std::vector<std::string>{"kelbo_signin_forget_here"});
  EXPECT_TRUE(allow->second.commands_denied.empty());
  const auto deny = manifest.permissions.find("deny-kelbo-signin-forget-here");
  ASSERT_NE(deny, manifest.permissions.end());
  EXPECT_EQ(deny->second.commands_denied, std::vector<std::string>{"kelbo_signin_forget_here"});
  EXPECT_TRUE(deny->second.commands_allowed.empty());
}

// The key of a standard command is the last part of its manifest key, a dot and the name, so
// "core:window" and "is_maximized" give "window.is_maximized". The test below looks its results up
// under such keys.
TEST(CommandKey, OwnCommandsKeepTheirNameStandardOnesGetTheirModule) {
  EXPECT_EQ(command_key(kAppManifestKey, "kelbo_window_ctl"), "kelbo_window_ctl");
  EXPECT_EQ(command_key("core:window", "is_maximized"), "window.is_maximized");
  EXPECT_EQ(command_key("core:webview", "get_all_webviews"), "webview.get_all_webviews");
}

// A small world of manifests that uses every form of reference a capability can make.
PermissionManifests sample_manifests() {
  PermissionManifests manifests;
  manifests.emplace(kAppManifestKey, build_app_permission_manifest());
  PermissionManifest window;
  window.permissions.emplace("allow-is-maximized",
                             PermissionEntry{"allow-is-maximized", {"is_maximized"}, {}});
  window.permissions.emplace("deny-close", PermissionEntry{"deny-close", {}, {"close"}});
  window.default_set = PermissionSet{"default", "", {"allow-is-maximized"}};
  // The set lists itself, so expanding it would go on forever without a depth limit. Nothing else
  // here refers to it, which keeps the other cases resolvable.
  window.permission_sets.emplace("loop", PermissionSet{"loop", "", {"core:window:loop"}});
  manifests.emplace("core:window", std::move(window));
  PermissionManifest core;
  // A set that points at the default set of another manifest: "core:default" takes two steps to
  // reach allow-is-maximized.
  core.default_set = PermissionSet{"default", "", {"core:window:default"}};
  manifests.emplace("core", std::move(core));
  return manifests;
}

CapabilityDefinition local_only(std::vector<std::string> permissions) {
  CapabilityDefinition definition;
  definition.permissions = std::move(permissions);
  definition.local = true;
  definition.windows = {"main"};
  return definition;
}

TEST(ResolveCapability, ExpandsPermissionsAndSetsIntoTheTables) {
  const auto resolved =
      resolve_capability(local_only({"allow-tts-speak", "core:default", "core:window:deny-close"}),
                         sample_manifests());
  ASSERT_TRUE(resolved) << resolved.error().message;
  std::vector<std::string> allowed;
  for (const auto& [name, grants] : resolved->allowed_commands()) allowed.push_back(name);
  // The comparison includes the order, so the table has to hand out its names sorted.
  EXPECT_EQ(allowed, (std::vector<std::string>{"tts_speak", "window.is_maximized"}));
  // A denied command is filed in a table of its own and does not show up among the allowed names
  // above.
  ASSERT_TRUE(resolved->denied_commands().contains("window.close"));
  EXPECT_EQ(resolved->denied_commands().size(), 1u);
  EXPECT_TRUE(resolved->has_app_permission_manifest());
}

TEST(ResolveCapability, ReportsWhatItCannotResolve) {
  const struct {
    std::vector<std::string> permissions;
    std::string_view message_part;
  } cases[] = {
      {{"allow-no-such-command"}, "allow-no-such-command"},
      {{"plugin:x:default"}, "plugin:x"},
      {{"__app-acl__:default"}, "no default set"},
      {{"core:window:loop"}, "nest too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message_part);
    const auto resolved = resolve_capability(local_only(c.permissions), sample_manifests());
    ASSERT_FALSE(resolved);
    EXPECT_NE(resolved.error().message.find(c.message_part), std::string::npos)
        << resolved.error().message;
  }

  CapabilityDefinition bad_window = local_only({"allow-tts-speak"});
  // The bracket is never closed, so the window pattern is malformed. The permission is one that
  // resolves in the test above, which leaves the window as the cause of the failure.
  bad_window.windows = {"main["};
  EXPECT_FALSE(resolve_capability(bad_window, sample_manifests()));
}

}  // namespace
}  // namespace quillet::manifest
