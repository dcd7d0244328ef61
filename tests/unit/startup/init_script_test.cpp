/*
 * Checks the exact text of the script prepared for a window: a prelude that assigns the panel
 * address and, if given, the boot language, followed by the bridge script.
 */
#include "src/init_script.hpp"

#include <gtest/gtest.h>

#include "quillet/build_settings.hpp"

namespace quillet {
namespace {

TEST(InitScript, MainWindowPreludeIsTwoLinesThenTheBridgeScript) {
  const std::string prelude = init_script_prelude(settings::kPanelAddress, "fa");
  EXPECT_EQ(prelude, "window.__KL_PANEL_URL=\"" + std::string(settings::kPanelAddress) +
                         "\";\nwindow.__KL_BOOT_LANG=\"fa\";\n");
  EXPECT_EQ(compose_init_script(prelude, "/*bridge*/"), prelude + "/*bridge*/");
}

TEST(InitScript, QuotesTheAddressAndKeepsAnEmptyBootLanguage) {
  EXPECT_EQ(init_script_prelude("https://h/a\"b\\c\td\u00a0e", ""),
            "window.__KL_PANEL_URL=\"https://h/a\\\"b\\\\c\\td\\u{a0}e\";\n"
            "window.__KL_BOOT_LANG=\"\";\n");
}

TEST(InitScript, SecondaryWindowPreludeHasNoBootLanguage) {
  EXPECT_EQ(init_script_prelude("https://h/", std::nullopt),
            "window.__KL_PANEL_URL=\"https://h/\";\n");
}

TEST(InitScript, TheBridgeScriptCarriesTheMakerDomainQuoted) {
  const std::string_view script = desktop_bridge_script();
  EXPECT_NE(script.find("String(\"" + std::string(settings::kMakerDomain) + "\")"),
            std::string_view::npos);
  // The placeholder must be gone entirely, so no occurrence was left without the domain.
  EXPECT_EQ(script.find("__KELBO_MAKER_DOMAIN__"), std::string_view::npos);
}

}  // namespace
}  // namespace quillet
