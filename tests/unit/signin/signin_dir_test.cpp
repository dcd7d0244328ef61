#include "shared-signin/signin_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/os/env.hpp"

namespace quillet::signin {
namespace {

// Sets or unsets environment variables for one test and puts them back afterwards.
class ScopedEnv {
 public:
  void set(const char* name, const char* value) {
    remember(name);
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~ScopedEnv() {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  void remember(const char* name) {
    for (auto& saved : saved_) {
      if (saved.first == name) return;
    }
    saved_.emplace_back(name, os::read_env_var(name));
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(HomeHash, MatchesTheLowBitsOfFnv1a64) {
  EXPECT_EQ(home_hash(std::nullopt), 0x84222325u);
  EXPECT_EQ(home_hash(""), 0x84222325u);
  EXPECT_EQ(home_hash("/home/user"), 0x09ba673du);
}

TEST(SigninDirPath, FollowsTheEnvironment) {
  struct Case {
    const char* signin_dir;
    const char* runtime_dir;
    const char* home;
    std::string path;
    bool in_shared_temp;
  };
  const std::string temp = os::temp_dir().string();
  const Case cases[] = {
      {"rel/dir", "/run/user/1", "/home/user", "rel/dir", false},
      {"", "/run/user/1", "/home/user", "/run/user/1/kelbo-signin-09ba673d", false},
      {nullptr, "/run/user/1", nullptr, "/run/user/1/kelbo-signin-84222325", false},
      {nullptr, "", "/home/user", temp + "/kelbo-signin-09ba673d", true},
      {nullptr, nullptr, "\xFF", temp + "/kelbo-signin-84222325", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ScopedEnv env;
    env.set("KELBO_SIGNIN_DIR", c.signin_dir);
    env.set("XDG_RUNTIME_DIR", c.runtime_dir);
    env.set("HOME", c.home);
    const auto dir = signin_dir();
    EXPECT_EQ(dir.path.string(), c.path);
    EXPECT_EQ(dir.in_shared_temp, c.in_shared_temp);
  }
}

}  // namespace
}  // namespace quillet::signin
