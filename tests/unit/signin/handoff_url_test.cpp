/*
 * Checks the text steps behind a session link: cutting an address down to a path, percent-encoding
 * a value, and joining origin, ticket and path into one address. Results are compared as exact
 * texts, so one changed byte fails a case.
 */
#include "shared-signin/handoff_url.hpp"

#include <gtest/gtest.h>

#include <string>

#include "quillet/build_settings.hpp"

namespace quillet::signin {
namespace {

const std::string kOrigin(settings::kSigninOrigin);

TEST(NormalizeNextPath, KeepsThePathOnTheSameOrigin) {
  struct Case {
    std::string address;
    std::string path;
  };
  const Case cases[] = {
      {std::string(settings::kPanelAddress), "/app/quillet?standalone=1&sv=1.0.0.4"},
      {kOrigin, "/"},
      {kOrigin + "?x=1", "/?x=1"},
      {kOrigin + "#top", "/#top"},
      {"app/x", "/x"},
      {kOrigin + "//other/x", "/other/x"},
      {"", "/"},
      {"  \xE2\x80\x83" + kOrigin + "/a \n", "/a"},
      // Browsers drop tab and newlines and read "\" as "/": none of these may leave the origin.
      {kOrigin + "/\\evil.example", "/evil.example"},
      {kOrigin + "/\t/evil.example", "/evil.example"},
      {kOrigin + "/\r\n/evil.example/x", "/evil.example/x"},
      {kOrigin + "\\/\\/evil.example", "/evil.example"},
      {"https:/\t/evil.example/x", "/x"},
      {kOrigin + "/a\\b", "/a\\b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(normalize_next_path(c.address), c.path);
  }
}

TEST(PercentEncodeComponent, EncodesAllButUnreservedBytes) {
  EXPECT_EQ(percent_encode_component("/app/quillet?standalone=1&sv=1.0.0.4"),
            "%2Fapp%2Fquillet%3Fstandalone%3D1%26sv%3D1.0.0.4");
  EXPECT_EQ(percent_encode_component("a b"), "a%20b");
  EXPECT_EQ(percent_encode_component("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(percent_encode_component("Az09-._~"), "Az09-._~");
  // The length 2 is needed: built from the pointer alone, the string would end at the zero byte.
  EXPECT_EQ(percent_encode_component(std::string("\0\xFF", 2)), "%00%FF");
}

TEST(SessionHandoffUrl, JoinsOriginTicketAndNext) {
  EXPECT_EQ(session_handoff_url("t+/=", "/app?x=1"),
            kOrigin + "/api/sso/session?ticket=t%2B%2F%3D&next=%2Fapp%3Fx%3D1");
}

}  // namespace
}  // namespace quillet::signin
