#include "manifest/core_permissions.hpp"

#include <gtest/gtest.h>

#include <set>

#include "manifest/admission.hpp"
#include "manifest/app_context.hpp"
#include "manifest/own_commands.hpp"
#include "manifest/standard_operations.hpp"
#include "quillet/build_settings.hpp"

namespace quillet::manifest {
namespace {

struct ModuleCounts {
  std::string_view key;
  std::size_t operations;
  std::size_t granted;
};
// The standard interface's published counts, module by module.
constexpr ModuleCounts kExpected[] = {
    {"core:app", 15, 8},   {"core:event", 4, 4},    {"core:image", 5, 5},
    {"core:menu", 22, 22}, {"core:path", 8, 8},     {"core:resources", 1, 1},
    {"core:tray", 12, 12}, {"core:webview", 18, 4}, {"core:window", 78, 28},
};

std::string module_of(std::string_view key) { return std::string(key.substr(5)); }

TEST(CorePermissionManifests, HoldBothEntriesOfEveryOperationAndTheDefaultSetsInOrder) {
  const PermissionManifests manifests = build_core_permission_manifests();
  ASSERT_EQ(manifests.size(), 10u);
  std::size_t operations = 0, entries = 0, granted = 0;
  for (const ModuleCounts& expected : kExpected) {
    SCOPED_TRACE(expected.key);
    const auto found = manifests.find(expected.key);
    ASSERT_NE(found, manifests.end());
    const PermissionManifest& m = found->second;
    EXPECT_EQ(m.permissions.size(), 2 * expected.operations);
    EXPECT_TRUE(m.permission_sets.empty());
    EXPECT_FALSE(m.global_scope_schema);
    // Identifiers in byte order put every allowing entry before every denying one.
    bool seen_deny = false;
    for (const auto& [identifier, entry] : m.permissions) {
      EXPECT_EQ(entry.identifier, identifier);
      const bool deny = identifier.starts_with("deny-");
      EXPECT_TRUE(deny || identifier.starts_with("allow-")) << identifier;
      EXPECT_FALSE(seen_deny && !deny) << identifier;
      seen_deny = seen_deny || deny;
      const auto& named = deny ? entry.commands_denied : entry.commands_allowed;
      const auto& other = deny ? entry.commands_allowed : entry.commands_denied;
      ASSERT_EQ(named.size(), 1u);
      EXPECT_TRUE(other.empty());
      EXPECT_EQ(identifier, permission_identifier(
                                deny ? PermissionKind::kDeny : PermissionKind::kAllow, named[0]));
    }
    ASSERT_TRUE(m.default_set);
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    ASSERT_EQ(m.default_set->permissions.size(), expected.granted);
    // Only allowing entries of the same manifest, in the module's published order.
    const StandardModule* module = nullptr;
    for (const StandardModule& candidate : kStandardModules) {
      if (candidate.name == module_of(expected.key)) module = &candidate;
    }
    ASSERT_NE(module, nullptr);
    for (std::size_t i = 0; i < expected.granted; ++i) {
      EXPECT_EQ(m.default_set->permissions[i],
                permission_identifier(PermissionKind::kAllow, module->granted[i]));
      EXPECT_TRUE(m.permissions.contains(m.default_set->permissions[i]));
    }
    operations += expected.operations;
    entries += m.permissions.size();
    granted += m.default_set->permissions.size();
  }
  EXPECT_EQ(operations, 163u);
  EXPECT_EQ(entries, 326u);
  EXPECT_EQ(granted, 92u);

  const PermissionManifest& core = manifests.at("core");
  EXPECT_TRUE(core.permissions.empty());
  EXPECT_TRUE(core.permission_sets.empty());
  ASSERT_TRUE(core.default_set);
  EXPECT_EQ(core.default_set->description, "");
  EXPECT_EQ(core.default_set->permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
}

class StandardAdmission : public testing::Test {
 protected:
  static void SetUpTestSuite() { context_ = new AppContext(build_app_context(embedded_assets())); }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }
  static bool admitted(std::string_view command, std::string_view window) {
    const std::string panel_page = "https://" + std::string(settings::kPanelHost) + "/app/quillet";
    return admit_command(context_->permissions.capability, command, window, window,
                         classify_caller_origin(panel_page))
        .has_value();
  }
  static AppContext* context_;
};
AppContext* StandardAdmission::context_ = nullptr;

TEST_F(StandardAdmission, ExactlyTheDefaultSetsAreGrantedAndNothingIsDenied) {
  const ResolvedCapability& capability = context_->permissions.capability;
  EXPECT_TRUE(capability.denied_commands().empty());
  std::set<std::string> standard;
  for (const auto& [name, grants] : capability.allowed_commands()) {
    if (name.find('.') != std::string::npos) standard.insert(name);
  }
  std::set<std::string> expected;
  std::size_t refused = 0;
  for (const StandardModule& module : kStandardModules) {
    for (std::string_view operation : module.granted) {
      const std::string name = std::string(module.name) + "." + std::string(operation);
      expected.insert(name);
      EXPECT_TRUE(admitted(name, "main")) << name;
      EXPECT_TRUE(admitted(name, "private-2")) << name;
      // The default label of a window the page opens matches no window pattern.
      EXPECT_FALSE(admitted(name, "kelbo-game")) << name;
    }
    for (std::string_view operation : module.not_granted) {
      const std::string name = std::string(module.name) + "." + std::string(operation);
      EXPECT_FALSE(admitted(name, "main")) << name;
      ++refused;
    }
  }
  EXPECT_EQ(standard, expected);
  EXPECT_EQ(standard.size(), 92u);
  EXPECT_EQ(refused, 71u);
  // Names are exact: no other letter case, no bare operation, no permission identifier.
  for (std::string_view name : {"Window.is_maximized", "window.IS_MAXIMIZED", "is_maximized",
                                "core:window.is_maximized", "window.is-maximized", "window."}) {
    EXPECT_FALSE(admitted(name, "main")) << name;
  }
}

}  // namespace
}  // namespace quillet::manifest
