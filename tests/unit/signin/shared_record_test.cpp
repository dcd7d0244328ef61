#include "shared-signin/shared_record.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillet::signin {
namespace {

const std::string kToken16(16, 'T');

// Compares two records without putting the refresh token into the failure message.
::testing::AssertionResult same_record(const SharedRecord& actual, const SharedRecord& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto describe = [](const SharedRecord& record) {
    return "{v " + std::to_string(record.v) + ", user_id " + record.user_id + ", a token of " +
           std::to_string(record.refresh_token.size()) + " bytes, updated_at " +
           std::to_string(record.updated_at) + "}";
  };
  return ::testing::AssertionFailure()
         << "the records differ: " << describe(actual) << ", expected " << describe(expected);
}

TEST(SharedRecordText, ReadsObjectAndArrayForms) {
  struct Case {
    std::string text;
    SharedRecord expected;
  };
  const Case cases[] = {
      {R"({"v":1,"user_id":"u-1","refresh_token":")" + kToken16 + R"(","updated_at":42})",
       {1, "u-1", kToken16, 42}},
      {R"({"refresh_token":")" + kToken16 + R"(","user_id":"u_1","v":1})", {1, "u_1", kToken16, 0}},
      {R"([1,"u",")" + kToken16 + R"("])", {1, "u", kToken16, 0}},
      {R"([1,"u",")" + kToken16 + R"(",-5])", {1, "u", kToken16, -5}},
      {" \t\r\n{\"v\":1,\"user_id\":\"u\",\"refresh_token\":\"" + kToken16 + "\"}\n",
       {1, "u", kToken16, 0}},
      {R"({"v":1,"x":{"deep":[1,2,{"v":9}]},"x":null,"user_id":"u","refresh_token":")" + kToken16 +
           R"("})",
       {1, "u", kToken16, 0}},
      {R"({"v":1,"user_id":"u","refresh_token":")" + kToken16 +
           R"(","updated_at":-9223372036854775808})",
       {1, "u", kToken16, INT64_MIN}},
  };
  // Traced by position: the texts carry tokens, which a failure message must not show.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    auto record = parse_shared_record(cases[i].text);
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(same_record(*record, cases[i].expected));
  }
}

TEST(SharedRecordText, RejectsWhatIsNotOneValidRecord) {
  const std::string tail = R"(","refresh_token":")" + kToken16 + R"("})";
  const std::string cases[] = {
      "",
      "null",
      "1",
      R"("text")",
      "{}",
      "[]",
      "not json",
      R"({"v":2,"user_id":"u)" + tail,
      R"({"v":"1","user_id":"u)" + tail,
      R"({"v":1.0,"user_id":"u)" + tail,
      R"({"v":1e0,"user_id":"u)" + tail,
      R"({"v":256,"user_id":"u)" + tail,
      R"({"v":null,"user_id":"u)" + tail,
      R"({"v":1,"user_id":"u","user_id":"u)" + tail,
      R"({"v":1,"v":1,"user_id":"u)" + tail,
      R"({"v":1,"user_id":"u.x)" + tail,
      R"({"v":1,"user_id":"u x)" + tail,
      R"({"v":1,"user_id":")" + std::string(65, 'a') + tail,
      R"({"v":1,"user_id":"u","refresh_token":")" + kToken16 + R"(","updated_at":1.5})",
      R"({"v":1,"user_id":"u","refresh_token":")" + kToken16 +
          R"(","updated_at":9223372036854775808})",
      R"({"v":1,"user_id":"u","refresh_token":")" + kToken16 + R"(","updated_at":"5"})",
      R"({"v":1,"user_id":"u","refresh_token":")" + std::string(15, 'T') + R"("})",
      R"({"v":1,"user_id":"u","refresh_token":")" + std::string(4097, 'T') + R"("})",
      R"({"v":1,"user_id":"u","refresh_token":")" + kToken16 + R"( "})",
      R"({"v":1,"user_id":"u","refresh_token":")" + kToken16 + R"(%"})",
      R"({"v":1,"user_id":"u","refresh_token":")" + kToken16 + "\xC3\xA9" + R"("})",
      R"({"v":1,"user_id":"u","refresh_token":")" + kToken16 + R"(\u00e9"})",
      R"({"v":1,"user_id":"u"})",
      R"({"v":1,"user_id":"u)" + tail + "x",
      R"({"v":1,"user_id":"u)" + tail + "{}",
      "\xEF\xBB\xBF"
      R"({"v":1,"user_id":"u)" +
          tail,
      "\xC2\xA0"
      R"({"v":1,"user_id":"u)" +
          tail,
      R"([1,"u"])",
      R"([1,"u",")" + kToken16 + R"(",1,2])",
      R"([1,"u",")" + kToken16 + R"(",[1]])",
      R"([[1],"u",")" + kToken16 + R"("])",
      R"({"v":1,"user_id":{"id":"u"},"refresh_token":")" + kToken16 + R"("})",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    EXPECT_FALSE(parse_shared_record(cases[i]).has_value());
  }
}

TEST(SharedRecordText, LengthBoundsOfTheRules) {
  const auto record_with = [](const std::string& user, const std::string& token) {
    return R"({"v":1,"user_id":")" + user + R"(","refresh_token":")" + token + R"("})";
  };
  EXPECT_TRUE(parse_shared_record(record_with(std::string(64, 'a'), kToken16)));
  EXPECT_TRUE(parse_shared_record(record_with("u", std::string(4096, 'T'))));
  EXPECT_TRUE(parse_shared_record(record_with("u", "AZaz09+-./=_~" + std::string(3, 'x'))));
}

TEST(SharedRecordText, BuildWriteAndReadBack) {
  auto built = build_shared_record("user-7", kToken16 + "/+=");
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->v, 1);
  EXPECT_GT(built->updated_at, 1'600'000'000'000);
  const auto text = shared_record_to_json(*built);
  EXPECT_EQ(text, R"({"v":1,"user_id":"user-7","refresh_token":")" + kToken16 +
                      R"(/+=","updated_at":)" + std::to_string(built->updated_at) + "}");
  auto read = parse_shared_record(text);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(same_record(*read, *built));

  EXPECT_EQ(shared_record_to_json({1, "u", kToken16, -3}),
            R"({"v":1,"user_id":"u","refresh_token":")" + kToken16 + R"(","updated_at":-3})");
  // A hand-made record that breaks the rules still gives a text rather than an exception.
  EXPECT_NO_THROW(shared_record_to_json({1, "\xFF", kToken16, 0}));
}

TEST(SharedRecordText, BuildAppliesTheRules) {
  EXPECT_FALSE(build_shared_record("", kToken16));
  EXPECT_FALSE(build_shared_record(std::string(65, 'a'), kToken16));
  EXPECT_FALSE(build_shared_record("a.b", kToken16));
  EXPECT_FALSE(build_shared_record("u", std::string(10, 'T')));
  EXPECT_FALSE(build_shared_record("u", kToken16 + " "));
  EXPECT_TRUE(is_token_text(""));
  EXPECT_FALSE(is_token_text("a\x80"));
}

}  // namespace
}  // namespace quillet::signin
