// The OS vault on Linux: one secret of the Secret Service's default collection, named by a
// schema and two attributes. Every call is bounded in time and never opens an unlock prompt;
// a Secret Service that is missing, does not answer or is locked is a failure, never "no entry".
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::vault {

// The longest a call waits for the Secret Service, over all its steps.
inline constexpr std::chrono::milliseconds kCallTimeout{5000};

struct EntryName {
  std::string schema;
  std::string service;
  std::string account;
};

// The secret's bytes, or nothing when no entry exists. A failure is a description for
// diagnostics; it never holds the secret.
std::expected<std::optional<std::string>, std::string> get_secret(
    const EntryName& name, std::chrono::milliseconds timeout = kCallTimeout);

// Creates the entry or replaces its secret, stored with the content type "text/plain".
std::expected<void, std::string> set_secret(const EntryName& name, std::string_view label,
                                            std::string_view secret,
                                            std::chrono::milliseconds timeout = kCallTimeout);

// Deletes every matching entry; gives whether there was one.
std::expected<bool, std::string> delete_secret(const EntryName& name,
                                               std::chrono::milliseconds timeout = kCallTimeout);

}  // namespace quillet::vault
