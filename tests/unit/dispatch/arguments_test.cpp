/*
 * Checks how a command's argument is read by key and converted to a C++ type, and pins the exact
 * error texts the page would see. Table rows hold JSON text and an expected line; a helper parses
 * the JSON into a call, reads one key and flattens the value or error into a single string for
 * comparison. Calls with a bytes payload are built directly, since they have no JSON form.
 */
#include "src/dispatch/arguments.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quillet {
namespace {

// The arguments may be parsed JSON or a BytesPayload, so one helper builds both kinds of call.
CommandCall call_with(std::string name, CommandArgs args) {
  CommandCall call;
  call.name = std::move(name);
  call.args = std::move(args);
  return call;
}

// The whole text the page reads, or "ok" followed by the value read.
template <class T>
std::string read_text(const char* command, const char* args_json, const char* key) {
  // Json::parse throws on malformed text, so each row must be valid JSON, though not necessarily
  // an object: `null` and `7` are used too.
  CommandCall call = call_with(command, Json::parse(args_json));
  auto read = read_argument<T>(call, key);
  if (!read) return read.error();
  // Optional results need a second dereference. The types are listed by hand, so a test that reads
  // another optional type must add it here, or the branch below would treat the optional itself as
  // the value.
  if constexpr (std::is_same_v<T, std::optional<std::uint64_t>> ||
                std::is_same_v<T, std::optional<float>> ||
                std::is_same_v<T, std::optional<std::string>>) {
    // An absent value has no quotes, so it cannot be mistaken for the string `none`, which would
    // print as `ok "none"`.
    if (!*read) return "ok none";
    return "ok " + Json(**read).dump();
  } else {
    return "ok " + Json(*read).dump();
  }
}

struct Case {
  const char* args;
  const char* expected;
};

// A key that is absent and a key that holds null fail with different texts. Keys match by case, so
// `Text` counts as absent, while an empty string is a valid value.
TEST(ReadArgument, RequiredText) {
  const Case cases[] = {
      {R"({"text":"hello"})", "ok \"hello\""},
      {R"({"text":""})", "ok \"\""},
      {R"({})",
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {R"({"Text":"x"})",
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {R"({"text":null})",
       "invalid args `text` for command `tts_speak`: invalid type: null, expected a string"},
      {R"({"text":5})",
       "invalid args `text` for command `tts_speak`: invalid type: integer `5`, expected a string"},
      {R"({"text":true})",
       "invalid args `text` for command `tts_speak`: invalid type: boolean `true`, expected a "
       "string"},
      {R"({"text":[]})",
       "invalid args `text` for command `tts_speak`: invalid type: sequence, expected a string"},
      {R"({"text":{}})",
       "invalid args `text` for command `tts_speak`: invalid type: map, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(read_text<std::string>("tts_speak", c.args, "text"), c.expected);
  }
}

// A whole number must come back as a float: 1 prints as `1.0`. The rows use values that a float
// holds exactly, because the dump widens to double and 0.1 would print as `0.10000000149011612`.
TEST(ReadArgument, OptionalRateTakesAnyNumberAsFloat) {
  const Case cases[] = {
      {R"({})", "ok none"},
      {R"({"rate":null})", "ok none"},
      {R"({"rate":1})", "ok 1.0"},
      {R"({"rate":-2})", "ok -2.0"},
      {R"({"rate":0.5})", "ok 0.5"},
      {R"({"rate":"fast"})",
       "invalid args `rate` for command `tts_speak`: invalid type: string \"fast\", expected f32"},
      {R"({"rate":"1"})",
       "invalid args `rate` for command `tts_speak`: invalid type: string \"1\", expected f32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(read_text<std::optional<float>>("tts_speak", c.args, "rate"), c.expected);
  }
}

// The JSON number's kind decides, not only its size: 2.0 is refused although it is whole. -1 is an
// integer outside the range, so it is an invalid value rather than an invalid type. The largest
// accepted number is 2^64 - 1.
TEST(ReadArgument, OptionalTotalTakesOnlyUnsigned64BitIntegers) {
  const Case cases[] = {
      {R"({})", "ok none"},
      {R"({"total":null})", "ok none"},
      {R"({"total":0})", "ok 0"},
      {R"({"total":-0})", "ok 0"},
      {R"({"total":18446744073709551615})", "ok 18446744073709551615"},
      {R"({"total":1.5})",
       "invalid args `total` for command `kelbo_update_begin`: invalid type: floating point "
       "`1.5`, expected u64"},
      {R"({"total":2.0})",
       "invalid args `total` for command `kelbo_update_begin`: invalid type: floating point "
       "`2.0`, expected u64"},
      {R"({"total":-1})",
       "invalid args `total` for command `kelbo_update_begin`: invalid value: integer `-1`, "
       "expected u64"},
      // 2^64: past every integer type the reader has, so it arrives as a float.
      {R"({"total":18446744073709551616})",
       "invalid args `total` for command `kelbo_update_begin`: invalid type: floating point "
       "`18446744073709551616.0`, expected u64"},
      {R"({"total":"10"})",
       "invalid args `total` for command `kelbo_update_begin`: invalid type: string \"10\", "
       "expected u64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(read_text<std::optional<std::uint64_t>>("kelbo_update_begin", c.args, "total"),
              c.expected);
  }
}

// An optional argument fails here as well; it does not fall back to none, as it does for a missing
// key.
TEST(ReadArgument, ABytesPayloadFailsEveryKeyedArgument) {
  CommandCall call = call_with("tts_speak", BytesPayload{{1, 2, 3}});
  const std::string expected =
      "invalid args `lang` for command `tts_speak`: command tts_speak expected a value for key "
      "lang but the IPC call used a bytes payload";
  auto optional = read_argument<std::optional<std::string>>(call, "lang");
  // ASSERT ends the test here, because error() may not be read from a result that holds a value.
  ASSERT_FALSE(optional.has_value());
  EXPECT_EQ(optional.error(), expected);
  auto required = read_argument<std::string>(call, "lang");
  ASSERT_FALSE(required.has_value());
  EXPECT_EQ(required.error(), expected);
}

// Null, an array, a string and a number behave like an empty object: a required key is reported
// missing and an optional one is none. The array that contains `url` shows that elements are not
// taken for keys.
TEST(ReadArgument, ArgumentsThatAreNoObjectHaveNoKeys) {
  for (const char* args : {"null", "[\"url\"]", "\"url\"", "7"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(read_text<std::string>("kelbo_open_app_window", args, "url"),
              "invalid args `url` for command `kelbo_open_app_window`: command "
              "kelbo_open_app_window missing required key url");
    EXPECT_EQ(read_text<std::optional<std::string>>("kelbo_open_app_window", args, "url"),
              "ok none");
  }
}

// The name's trailing blank is kept, which is why the expected text has two blanks before
// `missing`.
TEST(ReadArgument, TheCommandNameIsQuotedAsThePageSentIt) {
  EXPECT_EQ(read_text<std::string>("Odd Name ", "{}", "url"),
            "invalid args `url` for command `Odd Name `: command Odd Name  missing required key "
            "url");
}

}  // namespace
}  // namespace quillet
