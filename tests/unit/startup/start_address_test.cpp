/*
 * Checks which command-line argument may replace the panel's default start address. Only the
 * argument after the program name is considered, and it must be an https address whose host is
 * exactly the panel's; anything else falls back to the default.
 */
#include "src/start_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quillet/build_settings.hpp"

namespace quillet {
namespace {

constexpr std::string_view kPanel = settings::kPanelAddress;

std::string choose(std::vector<std::optional<std::string>> args) {
  return choose_start_address(kPanel, args);
}

TEST(ChooseStartAddress, TakesOnlyHttpsOnThePanelHostAsTyped) {
  const std::string host(settings::kPanelHost);
  std::string upper_host = host;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : upper_host) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string argument;
    bool accepted;
  };
  // Scheme and host are compared without regard to case, and port, path, query and user name are
  // free. A subdomain, or a longer name that merely begins with the host, is refused.
  const std::vector<Case> cases{
      {"https://" + host + "/app/quillet?standalone=1&x=2", true},
      {"https://" + host + ":8443/other/path", true},
      {"https://user@" + host + "/app/quillet#frag", true},
      {"HTTPS://" + host + "/app/quillet", true},
      {"https://" + upper_host + "/app/quillet", true},
      {"http://" + host + "/app/quillet", false},
      {"https://sub." + host + "/app/quillet", false},
      {"https://" + host + ".evil.example/", false},
      {"https://evil.example/app/quillet", false},
      {"--Kelbo-Signout", false},
      {"--kelbo-signout=1", false},
      {"not a url", false},
      {"https://", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // An accepted argument comes back character for character, so an upper-case scheme or host is
    // not normalized.
    EXPECT_EQ(choose({"/usr/bin/kelbo-quillet", c.argument}),
              c.accepted ? c.argument : std::string(kPanel));
  }
}

TEST(ChooseStartAddress, LooksAtTheSecondArgumentOnly) {
  const std::string good = "https://" + std::string(settings::kPanelHost) + "/app/quillet?a=1";
  EXPECT_EQ(choose({"/usr/bin/kelbo-quillet"}), kPanel);
  EXPECT_EQ(choose({}), kPanel);
  // The third argument would be acceptable, but it is not tried when the second one fails.
  EXPECT_EQ(choose({"/usr/bin/kelbo-quillet", "nothing", good}), kPanel);
  // An argument that was not UTF-8 holds nothing and never becomes the address.
  EXPECT_EQ(choose({"/usr/bin/kelbo-quillet", std::nullopt, good}), kPanel);
}

}  // namespace
}  // namespace quillet
