#include "src/main_window.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "quillet/build_settings.hpp"

namespace quillet {
namespace {

// The "http" test is on the text itself and case-sensitive: an upper-case scheme passes the
// start-address rule (the parser lower-cases it) but opens the embedded page.
TEST(MainWindowAddress, OnlyTextBeginningWithLowerCaseHttpIsOpenedAsAnAddress) {
  const std::string host(settings::kPanelHost);
  struct Case {
    std::string main_window_url;
    std::string opened;
  };
  const std::vector<Case> cases{
      {std::string(settings::kPanelAddress), std::string(settings::kPanelAddress)},
      {"https://" + host + ":443/app/quillet", "https://" + host + "/app/quillet"},
      {"HTTPS://" + host + "/app/quillet", std::string(kEmbeddedIndexAddress)},
      {"Https://" + host + "/app/quillet", std::string(kEmbeddedIndexAddress)},
      {"", std::string(kEmbeddedIndexAddress)},
      {"httpx:opaque", "httpx:opaque"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.main_window_url);
    const auto opened = main_window_address(c.main_window_url);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, c.opened);
  }
  EXPECT_TRUE(starts_with_http("http"));
  EXPECT_FALSE(starts_with_http("HTTP://x/"));
}

TEST(MainWindowAddress, AnUnparsableHttpTextIsAnError) {
  for (const char* text : {"http", "https://", "http://[::1/", "https://exa mple.com/"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(main_window_address(text));
  }
}

}  // namespace
}  // namespace quillet
