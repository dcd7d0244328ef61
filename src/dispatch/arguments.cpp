#include "src/dispatch/arguments.hpp"

#include <charconv>
#include <string>

namespace quillet {
namespace {

std::string format_double(double number) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, number).ptr;
  std::string written(text, end);
  // Keep a float recognisable as one: 2.0 reads "2.0", not "2".
  if (written.find_first_of(".eEn") == std::string::npos) written += ".0";
  return written;
}

// The value found, as the reader's texts name it.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_double(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unknown value";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}
std::string invalid_value(const Json& value, std::string_view expected) {
  return "invalid value: " + describe(value) + ", expected " + std::string(expected);
}

}  // namespace

std::expected<std::string, std::string> ArgumentType<std::string>::from(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::unexpected(invalid_type(value, "a string"));
}

std::expected<float, std::string> ArgumentType<float>::from(const Json& value) {
  if (value.is_number()) return static_cast<float>(value.get<double>());
  return std::unexpected(invalid_type(value, "f32"));
}

std::expected<double, std::string> ArgumentType<double>::from(const Json& value) {
  if (value.is_number()) return value.get<double>();
  return std::unexpected(invalid_type(value, "f64"));
}

std::expected<std::uint64_t, std::string> ArgumentType<std::uint64_t>::from(const Json& value) {
  constexpr std::string_view kExpected = "u64";
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A signed integer is not always negative: "-0" reads as one, and so does 5 built in C++.
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
    return std::unexpected(invalid_value(value, kExpected));
  }
  return std::unexpected(invalid_type(value, kExpected));
}

std::expected<std::shared_ptr<CallingWebView>, std::string> calling_window(
    const CommandCall& call) {
  if (!call.caller) {
    return std::unexpected(std::string("the calling web view is not a window with a web view"));
  }
  return call.caller;
}

namespace detail {
namespace {

std::string invalid_args_prefix(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

}  // namespace

std::expected<const Json*, std::string> look_up(const CommandCall& call, std::string_view key) {
  if (std::holds_alternative<BytesPayload>(call.args)) {
    return std::unexpected(invalid_args_prefix(call.name, key) + "command " + call.name +
                           " expected a value for key " + std::string(key) +
                           " but the IPC call used a bytes payload");
  }
  // A call with no argument object (or something else in its place) has no keys at all.
  const Json& args = std::get<Json>(call.args);
  if (!args.is_object()) return nullptr;
  auto found = args.find(key);
  if (found == args.end()) return nullptr;
  return &*found;
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return invalid_args_prefix(command, key) + "command " + std::string(command) +
         " missing required key " + std::string(key);
}

std::string mismatch_text(std::string_view command, std::string_view key,
                          std::string_view reader_text) {
  return invalid_args_prefix(command, key) + std::string(reader_text);
}

}  // namespace detail
}  // namespace quillet
