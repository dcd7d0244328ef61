// The bridge's message parser must agree with nlohmann's own parse on every text, long base64
// values included: same verdict, same value.
#include "platform/bridge/message_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillet::bridge {
namespace {

using nlohmann::json;

TEST(MessageText, AgreesWithThePlainParse) {
  const std::string a(5000, 'A');
  const std::string b(4096, 'b');
  const std::string short_text(4095, 'c');
  const std::string texts[] = {
      // A chunk as the page API sends it, and with blanks around the value.
      R"({"key":"k","cmd":"kelbo_update_chunk","args":{"data":")" + a + R"("}})",
      "{ \"args\" : { \"data\" :\n\"" + a + "\" } , \"cmd\" : \"x\" }",
      // Several long values among short and empty ones, in objects and arrays, and on top.
      R"({"e":"","l":[")" + a + R"(","",")" + b + R"("],"s":"x","m":{"z":")" + b + R"("}})",
      "\"" + a + "\"",
      "[\"" + short_text + "\",\"" + a + "\"]",
      // Long keys stay with the parser; escapes and non-ASCII make a value not plain.
      R"({")" + a + R"(":")" + b + R"("})",
      R"({"d":")" + a + R"(\n\")" + b + R"("})",
      R"({"d":")" + a + "\xc3\xa9" + b + R"("})",
      // Runs of backslashes before a quote: even ones end the value, odd ones escape it.
      R"({"d":")" + a + R"(\\\\"})",
      R"({"d":")" + a + R"(\\\\\"x"})",
      R"(["\\\\",")" + a + R"("])",
      // Invalid texts stay invalid.
      R"({"d":")" + a,
      R"({"d":")" + a + R"("})" + "x",
      R"([")" + a + R"(":1])",
      R"({"d":")" + a + "\x01" + R"("})",
      R"({"d":")" + a + "\xff" + R"("})",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const json expected = json::parse(text, nullptr, false);
    const json parsed = parse_message_text(text);
    EXPECT_EQ(parsed.is_discarded(), expected.is_discarded());
    if (!expected.is_discarded()) {
      EXPECT_EQ(parsed, expected);
    }
  }
}

}  // namespace
}  // namespace quillet::bridge
