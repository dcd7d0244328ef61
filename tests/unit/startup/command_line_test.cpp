/*
 * Checks that an argument which is not UTF-8 keeps its place in the list as an empty optional, and
 * that a switch matches a whole argument only.
 */
#include "src/command_line.hpp"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(CommandLine, ArgumentsThatAreNotUtf8HoldNothingAndMatchNoSwitch) {
  std::string bad = "--kelbo-signout\xff";
  std::string persian = "--\xd9\x81";
  char* argv[] = {const_cast<char*>("prog"), bad.data(), persian.data(),
                  const_cast<char*>("--kelbo-signin-state")};
  const CommandLine args = read_command_line(4, argv);
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], "prog");
  EXPECT_FALSE(args[1].has_value());
  EXPECT_EQ(args[2], persian);
  EXPECT_FALSE(has_switch(args, "--kelbo-signout"));
  EXPECT_TRUE(has_switch(args, "--kelbo-signin-state"));
  // This is a mere prefix of the last argument, so it must not match.
  EXPECT_FALSE(has_switch(args, "--kelbo-signin"));
}

}  // namespace
}  // namespace quillet
