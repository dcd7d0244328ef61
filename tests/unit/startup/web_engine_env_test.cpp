/*
 * Checks that the two WebKit variables get the value "1" only when they are absent, and that a
 * failure to set a variable is reported.
 */
#include "src/web_engine_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quillet {
namespace {

TEST(WebEngineDefaults, SetsOnlyAbsentVariables) {
  ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "", 1);
  ASSERT_TRUE(set_web_engine_defaults());
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
  // Set but empty counts as present and is left alone.
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "");

  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "0", 1);
  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  // The roles are swapped, so each variable is seen both absent and present.
  ASSERT_TRUE(set_web_engine_defaults());
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "0");
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");
}

TEST(WebEngineDefaults, ANameTheOsRefusesIsAnErrorNamingIt) {
  // setenv rejects a name that contains an equals sign.
  const auto set = set_env_to_one("BAD=NAME");
  ASSERT_FALSE(set);
  EXPECT_NE(set.error().find("BAD=NAME"), std::string::npos);
  EXPECT_NE(set.error().find("`1`"), std::string::npos);
}

}  // namespace
}  // namespace quillet
