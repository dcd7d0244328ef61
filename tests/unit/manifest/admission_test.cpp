#include "manifest/admission.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "manifest/app_context.hpp"
#include "manifest/capability_definition.hpp"
#include "manifest/own_commands.hpp"
#include "quillet/build_settings.hpp"

namespace quillet::manifest {
namespace {

std::string https(std::string_view host, std::string_view rest = "/") {
  return "https://" + std::string(host) + std::string(rest);
}

using Grants = std::optional<std::vector<std::size_t>>;  // nullopt: refused

Grants admit(const ResolvedCapability& capability, std::string_view command,
             std::string_view window, std::string_view address) {
  const auto admitted =
      admit_command(capability, command, window, window, classify_caller_origin(address));
  if (!admitted) return std::nullopt;
  return *admitted;
}

class AppAdmission : public testing::Test {
 protected:
  static void SetUpTestSuite() { context_ = new AppContext(build_app_context(embedded_assets())); }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }
  static const ResolvedCapability& capability() { return context_->permissions.capability; }

  static AppContext* context_;
};
AppContext* AppAdmission::context_ = nullptr;

TEST_F(AppAdmission, CapabilityGrantsEveryOwnCommandTheSameFourWays) {
  const ResolvedCapability& cap = capability();
  EXPECT_TRUE(cap.has_app_permission_manifest());
  EXPECT_TRUE(cap.denied_commands().empty());
  // TEMPORARY: + 4 event operations, granted until the standard permission sets land.
  ASSERT_EQ(cap.allowed_commands().size(), kOwnCommandNames.size() + 4);

  const std::vector<std::string> remote_sources = {
      https(settings::kPanelHost, ""), https(settings::kSecondMakerHost, ""),
      "https://*." + std::string(settings::kMakerDomain)};
  for (std::string_view command : kOwnCommandNames) {
    SCOPED_TRACE(command);
    const auto found = cap.allowed_commands().find(command);
    ASSERT_NE(found, cap.allowed_commands().end());
    const std::vector<CommandGrant>& grants = found->second;
    ASSERT_EQ(grants.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<LocalGrantOrigin>(grants[0].origin));
    for (std::size_t i = 1; i < 4; ++i) {
      const auto* remote = std::get_if<RemoteGrantOrigin>(&grants[i].origin);
      ASSERT_NE(remote, nullptr);
      EXPECT_EQ(remote->pattern->source(), remote_sources[i - 1]);
    }
    for (const CommandGrant& grant : grants) {
      ASSERT_EQ(grant.window_patterns.size(), 3u);
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(grant.window_patterns[i].source(), kCapabilityWindowPatterns[i]);
      }
      EXPECT_TRUE(grant.webview_patterns.empty());
      EXPECT_FALSE(grant.scope);
    }
  }
}

TEST_F(AppAdmission, AdmitsByPageOrigin) {
  const std::string panel(settings::kPanelHost);
  const std::string domain(settings::kMakerDomain);
  const struct {
    std::string address;
    Grants grants;
  } cases[] = {
      {https(panel, "/app/quillet?standalone=1&sv=1.0.0.4"), std::vector<std::size_t>{1, 3}},
      {https(panel, ":443/"), std::vector<std::size_t>{1, 3}},
      {https(panel, ":8443/"), std::nullopt},
      {"http://" + panel + "/", std::nullopt},
      {"wss://" + panel + "/", std::nullopt},
      {https("user:secret@" + panel), std::vector<std::size_t>{1, 3}},
      {"HTTPS://" + panel + "/#top", std::vector<std::size_t>{1, 3}},
      {https(settings::kSecondMakerHost), std::vector<std::size_t>{2, 3}},
      {https(domain), std::nullopt},
      {https("a.b." + domain, "/x?y"), std::vector<std::size_t>{3}},
      {https("evil" + domain), std::nullopt},
      {https(domain + ".evil.test"), std::nullopt},
      {https(panel + "."), std::nullopt},
      // The shell serves nothing over http(s), so no http(s) address is local.
      {"http://localhost:8080/", std::nullopt},
      {"http://app.localhost/", std::nullopt},
      {"https://localhost/", std::nullopt},
      {"https://app.localhost/", std::nullopt},
      {"app://localhost/index.html", std::vector<std::size_t>{0}},
      {"app://localhost/", std::vector<std::size_t>{0}},
      {"app://localhost:8080/", std::nullopt},
      {"app://panel/", std::nullopt},
      {"file:///index.html", std::nullopt},
      {"about:blank", std::nullopt},
      {"", std::nullopt},
      {"not an address", std::nullopt},
      {"https://exa mple/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(admit(capability(), "kelbo_app_ready", "main", c.address), c.grants);
  }
}

TEST_F(AppAdmission, AdmitsByWindowLabel) {
  const std::string page = https(settings::kPanelHost, "/app/quillet");
  const struct {
    std::string_view window;
    bool admitted;
  } cases[] = {
      {"main", true},
      {"Main", false},
      {"mainx", false},
      {"kelbo-game", false},
      {"kelbo-battle", false},
      {"kelbo-battle-", true},
      {"kelbo-battle-42", true},
      {"private-", true},
      {"private-x", true},
      {"private", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    EXPECT_EQ(admit(capability(), "tts_available", c.window, page).has_value(), c.admitted);
    EXPECT_EQ(admit(capability(), "tts_available", c.window, "app://localhost/").has_value(),
              c.admitted);
  }
  // The web view's label alone admits nothing: no grant has web-view patterns.
  EXPECT_FALSE(admit_command(capability(), "tts_available", "kelbo-game", "main",
                             classify_caller_origin(page)));
}

TEST_F(AppAdmission, AdmitsOnlyTableNamesByExactBytes) {
  const std::string page = https(settings::kPanelHost);
  for (std::string_view command : kOwnCommandNames) {
    SCOPED_TRACE(command);
    EXPECT_TRUE(admit(capability(), command, "main", page));
  }
  for (std::string_view command :
       {"KELBO_APP_READY", "Kelbo_app_ready", "kelbo_app_ready ", "kelbo-app-ready",
        "kelbo_app_read", "allow-kelbo-app-ready", "window.close", ""}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(admit(capability(), command, "main", page));
  }
  EXPECT_EQ(refusal_text("KELBO_APP_READY"), "Command KELBO_APP_READY not allowed by ACL");
}

TEST(Admission, ADenialWinsOverAGrant) {
  PermissionManifests manifests;
  manifests.emplace(kAppManifestKey, build_app_permission_manifest());
  CapabilityDefinition definition;
  definition.permissions = {"allow-tts-speak", "deny-tts-speak", "allow-tts-stop"};
  definition.local = true;
  definition.windows = {"main"};
  const auto capability = resolve_capability(definition, manifests);
  ASSERT_TRUE(capability) << capability.error().message;
  EXPECT_FALSE(admit(*capability, "tts_speak", "main", "app://localhost/"));
  EXPECT_TRUE(admit(*capability, "tts_stop", "main", "app://localhost/"));
}

TEST(Admission, AMatchThatRunsOutOfBudgetRefusesTheCall) {
  PermissionManifests manifests;
  manifests.emplace(kAppManifestKey, build_app_permission_manifest());
  CapabilityDefinition definition;
  definition.permissions = {"allow-tts-speak"};
  // The first pattern backtracks catastrophically on a long run of "a" without a final "b".
  definition.remote_origins = {"https://h.example/((?:a|a?)+b)", "https://h.example"};
  definition.windows = {"main"};
  const auto capability = resolve_capability(definition, manifests);
  ASSERT_TRUE(capability) << capability.error().message;

  EXPECT_EQ(admit(*capability, "tts_speak", "main", "https://h.example/aab"),
            (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(admit(*capability, "tts_speak", "main", "https://h.example/other"),
            std::vector<std::size_t>{1});
  // The second grant alone would admit it, but an address the test could not judge is refused.
  EXPECT_FALSE(
      admit(*capability, "tts_speak", "main", "https://h.example/" + std::string(5000, 'a')));
}

TEST(CallerOrigin, OnlyTheEmbeddedOriginIsLocal) {
  EXPECT_TRUE(std::holds_alternative<LocalCaller>(classify_caller_origin("app://localhost/a")));
  EXPECT_TRUE(std::holds_alternative<UnparsableCaller>(classify_caller_origin("::")));
  EXPECT_TRUE(std::holds_alternative<UnparsableCaller>(classify_caller_origin("https://[::1/")));
  for (std::string_view address :
       {"http://localhost/", "http://app.localhost/", "https://app.localhost/", "app://LOCALHOST/",
        "app://localhost:1/", "app:localhost", "app:///index.html"}) {
    SCOPED_TRACE(address);
    const CallerOrigin caller = classify_caller_origin(address);
    const auto* remote = std::get_if<RemoteCaller>(&caller);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(url::serialize(remote->address), url::serialize(*url::parse(address)));
  }
}

}  // namespace
}  // namespace quillet::manifest
