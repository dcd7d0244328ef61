// The URL parser against the web-platform conformance data, urltestdata.json.
#include <gtest/gtest.h>

#include "tests/unit/url/url_api.hpp"

namespace url {
namespace {

using nlohmann::json;

// Checks one case; returns whether every stated expectation held.
bool check_case(const json& test) {
  const std::string input = test.at("input").get<std::string>();
  std::optional<Url> base;
  if (test.contains("base") && test["base"].is_string()) {
    auto parsed_base = parse(test["base"].get<std::string>());
    if (!parsed_base) {
      // A base that fails to parse makes the whole constructor fail.
      EXPECT_TRUE(test.value("failure", false)) << "base failed to parse";
      // An expected failure counts as a pass here, without parsing the input at all.
      return test.value("failure", false);
    }
    base = std::move(*parsed_base);
  }
  // The pointer refers into the local optional, so base has to outlive this call.
  const auto result = parse(input, base ? &*base : nullptr);
  if (test.value("failure", false)) {
    EXPECT_FALSE(result.has_value()) << "parsed as " << serialize(*result);
    return !result.has_value();
  }
  EXPECT_TRUE(result.has_value()) << "failed: " << result.error().message;
  // EXPECT_TRUE records a failure but does not return, so this check guards the dereference below.
  if (!result) return false;
  const Url& url = *result;
  const struct {
    const char* key;
    std::string actual;
  } fields[] = {
      {"href", serialize(url)},         {"protocol", testing::protocol(url)},
      {"username", url.username},       {"password", url.password},
      {"host", testing::host(url)},     {"hostname", url.host_text()},
      {"port", testing::port(url)},     {"pathname", url.path_text()},
      {"search", testing::search(url)}, {"hash", testing::hash(url)},
  };
  bool ok = true;
  for (const auto& field : fields) {
    // A key the case leaves out is not checked. The test must come first, because indexing a const
    // json object with a missing key is undefined.
    if (!test.contains(field.key)) continue;
    const auto expected = test[field.key].get<std::string>();
    EXPECT_EQ(field.actual, expected) << field.key;
    ok = ok && field.actual == expected;
  }
  // Origin is kept out of the table because the data states it for some cases only.
  if (test.contains("origin")) {
    EXPECT_EQ(testing::origin(url), test["origin"].get<std::string>()) << "origin";
    ok = ok && testing::origin(url) == test["origin"].get<std::string>();
  }
  // Serializing is idempotent: the href parses back to itself.
  const std::string href = serialize(url);
  const auto reparsed = parse(href);
  EXPECT_TRUE(reparsed && serialize(*reparsed) == href) << "href does not round-trip";
  // The short circuit keeps reparsed from being dereferenced when the href did not parse.
  ok = ok && reparsed && serialize(*reparsed) == href;
  return ok;
}

// Failures are recorded inside check_case under the trace set here, so one bad case does not stop
// the rest. Entries that are not objects stay out of both counters, which lets the last comparison
// demand that passed equals cases.
TEST(WptUrlTestData, EveryCaseParsesAsTheDataSays) {
  const json data = testing::load_wpt("urltestdata.json");
  std::size_t cases = 0;
  std::size_t passed = 0;
  for (const auto& test : data) {
    if (!test.is_object()) continue;  // comments
    ++cases;
    SCOPED_TRACE(::testing::Message() << "input " << test.at("input").dump() << " base "
                                      << test.value("base", json()).dump());
    if (check_case(test)) ++passed;
  }
  // Without this, a file with no cases would pass, since zero equals zero.
  ASSERT_GT(cases, 0u) << "urltestdata.json is missing or empty";
  std::printf("urltestdata.json: %zu of %zu cases pass\n", passed, cases);
  EXPECT_EQ(passed, cases);
}

}  // namespace
}  // namespace url
