/*
 * Checks how environment variables are read, as raw bytes and as text, and how the folder for
 * temporary files is chosen. Both tests change the environment of the whole process.
 */
#include "platform/os/env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quillet::os {
namespace {

TEST(Env, TextIsOnlyWellFormedUtf8) {
  struct Case {
    const char* value;
    bool is_text;
  };
  // The refused rows each break UTF-8 in another way: a byte that never occurs, an overlong form,
  // a surrogate, a code point above U+10FFFF and a sequence cut short.
  const Case cases[] = {
      {"plain", true},
      {"", true},
      {"\xD9\x81\xD8\xA7", true},
      {"\xFF", false},
      {"\xC0\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"a\xE2\x82", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ::setenv("QUILLET_TEST_VAR", c.value, 1);
    EXPECT_EQ(read_env_var("QUILLET_TEST_VAR"), std::string(c.value));
    EXPECT_EQ(read_env_text("QUILLET_TEST_VAR").has_value(), c.is_text);
  }
  ::unsetenv("QUILLET_TEST_VAR");
  EXPECT_FALSE(read_env_var("QUILLET_TEST_VAR").has_value());
  EXPECT_FALSE(read_env_text("QUILLET_TEST_VAR").has_value());
}

TEST(Env, TempDirIsTmpdirElseTmp) {
  // Kept so that the last line can put it back for tests that run later. TMP is set only to show
  // that it is ignored.
  const auto saved = read_env_var("TMPDIR");
  ::setenv("TMP", "/elsewhere", 1);
  ::setenv("TMPDIR", "/var/tmp/x", 1);
  EXPECT_EQ(temp_dir(), "/var/tmp/x");
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(temp_dir(), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(temp_dir(), "/tmp");
  ::unsetenv("TMP");
  if (saved) ::setenv("TMPDIR", saved->c_str(), 1);
}

}  // namespace
}  // namespace quillet::os
