// Compares texts that carry credentials (tokens, tickets, record texts) without printing them
// when they differ, so a failing test does not put a secret into its output.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillet::signin::testing {

inline ::testing::AssertionResult same_secret(const std::optional<std::string>& actual,
                                              const std::optional<std::string>& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto describe = [](const std::optional<std::string>& text) {
    return text ? std::to_string(text->size()) + " bytes" : std::string("nothing");
  };
  return ::testing::AssertionFailure()
         << "the texts differ (" << describe(actual) << ", expected " << describe(expected) << ")";
}

}  // namespace quillet::signin::testing
