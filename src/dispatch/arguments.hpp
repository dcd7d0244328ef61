// Reading a command's JSON arguments, with the web-view shell's failure texts. Every command
// reads its arguments through these, so the page sees the same text for the same mistake.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bridge/command_call.hpp"

namespace quillet {

// How one JSON value converts to the C++ type a command takes. The failure is the JSON reader's
// text naming the value found and the type expected.
template <class T>
struct ArgumentType;

template <>
struct ArgumentType<std::string> {
  static std::expected<std::string, std::string> from(const Json& value);
};
// Any JSON number, integer or not, narrowed to a 32-bit float.
template <>
struct ArgumentType<float> {
  static std::expected<float, std::string> from(const Json& value);
};
template <>
struct ArgumentType<double> {
  static std::expected<double, std::string> from(const Json& value);
};
// Only an integer in 0 ..= 2^64 - 1, written without fraction or exponent.
template <>
struct ArgumentType<std::uint64_t> {
  static std::expected<std::uint64_t, std::string> from(const Json& value);
};

namespace detail {

// The key's value in the call's argument object (nullptr when the key is absent), or the
// bytes-payload failure text.
std::expected<const Json*, std::string> look_up(const CommandCall& call, std::string_view key);
std::string missing_key_text(std::string_view command, std::string_view key);
std::string mismatch_text(std::string_view command, std::string_view key,
                          std::string_view reader_text);

template <class T>
struct Optional : std::false_type {};
template <class T>
struct Optional<std::optional<T>> : std::true_type {
  using Inner = T;
};

}  // namespace detail

// The window whose web view made the call. Every web view of this program is the one web view of
// its window, so the failure stands only for a call that arrives without its web view.
std::expected<std::shared_ptr<CallingWebView>, std::string> calling_window(const CommandCall& call);

// Reads the argument `key` of `call` as a T. A required argument (any T but std::optional) must
// be present and not null; an optional one gives nullopt when absent or null.
template <class T>
std::expected<T, std::string> read_argument(const CommandCall& call, std::string_view key) {
  auto looked_up = detail::look_up(call, key);
  if (!looked_up) return std::unexpected(std::move(looked_up.error()));
  const Json* value = *looked_up;
  if constexpr (detail::Optional<T>::value) {
    if (value == nullptr || value->is_null()) return T{};
    auto read = ArgumentType<typename detail::Optional<T>::Inner>::from(*value);
    if (!read) return std::unexpected(detail::mismatch_text(call.name, key, read.error()));
    return T{std::move(*read)};
  } else {
    if (value == nullptr) return std::unexpected(detail::missing_key_text(call.name, key));
    auto read = ArgumentType<T>::from(*value);
    if (!read) return std::unexpected(detail::mismatch_text(call.name, key, read.error()));
    return std::move(*read);
  }
}

}  // namespace quillet
