// The web-platform-tests URL Pattern data, run as its own harness runs it: construct the
// pattern from the case's arguments, compare the component pattern strings, then test() and
// exec() each input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "url/pattern/url_pattern.hpp"

namespace {

using nlohmann::json;

// The data holds lone surrogates, which a JavaScript string keeps and a USVString argument
// turns into U+FFFD; JSON parsers for UTF-8 refuse them, so they become U+FFFD on reading.
std::string replace_lone_surrogates(const std::string& text) {
  auto code_unit_at = [&](std::size_t i) -> long {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    return std::strtol(text.substr(i + 2, 4).c_str(), nullptr, 16);
  };
  std::string out;
  // This walks the raw JSON text, before parsing, and consumes escapes from left to right so that
  // a backslash belonging to one escape is not taken for the start of another.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const long unit = code_unit_at(i);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high) {
      const long next = code_unit_at(i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // A high surrogate followed by a low one is a proper pair: all twelve characters are kept,
        // and adding 11 plus the loop's own step moves past them.
        out += text.substr(i, 12);
        i += 11;
        continue;
      }
    }
    if (high || low) {
      out += "\\uFFFD";
      i += 5;
      continue;
    }
    out += text.substr(i, 2);
    ++i;
  }
  return out;
}

// The data is loaded on the first call and kept for the life of the program, so references into
// it, such as those the tests hold, stay valid.
const json& cases() {
  static const json data = [] {
    std::ifstream file(QUILLET_WPT_DIR "/urlpatterntestdata.json");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // With exceptions off, bad JSON gives a discarded value that is not an array. A file that
    // cannot be read ends the same way through its empty text, and both yield zero cases, which
    // IsPresent reports.
    json parsed = json::parse(replace_lone_surrogates(text), nullptr, /*allow_exceptions=*/false);
    return parsed.is_array() ? parsed : json::array();
  }();
  return data;
}

// These strings serve both as keys into the JSON data and as the names the three lookup functions
// below compare against; a name none of them recognises reads as the hash.
constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

// A key that is absent leaves its field as nullopt, which differs from a key holding an empty
// string. default_pattern_component and the input checks rely on that distinction in the data.
url::UrlPatternInit init_from(const json& object) {
  url::UrlPatternInit init;
  auto read = [&](const char* key, std::optional<std::string>& field) {
    if (object.contains(key)) field = object[key].get<std::string>();
  };
  read("protocol", init.protocol);
  read("username", init.username);
  read("password", init.password);
  read("hostname", init.hostname);
  read("port", init.port);
  read("pathname", init.pathname);
  read("search", init.search);
  read("hash", init.hash);
  read("baseURL", init.base_url);
  return init;
}

// The reference points into init, so the caller must keep init alive while using it.
const std::optional<std::string>& field_of(const url::UrlPatternInit& init, std::string_view name) {
  if (name == "protocol") return init.protocol;
  if (name == "username") return init.username;
  if (name == "password") return init.password;
  if (name == "hostname") return init.hostname;
  if (name == "port") return init.port;
  if (name == "pathname") return init.pathname;
  if (name == "search") return init.search;
  return init.hash;
}

std::string pattern_component(const url::UrlPattern& pattern, std::string_view name) {
  if (name == "protocol") return pattern.protocol();
  if (name == "username") return pattern.username();
  if (name == "password") return pattern.password();
  if (name == "hostname") return pattern.hostname();
  if (name == "port") return pattern.port();
  if (name == "pathname") return pattern.pathname();
  if (name == "search") return pattern.search();
  return pattern.hash();
}

// As with field_of, the result is a reference into the argument; the test copies it before
// sorting.
const url::UrlPatternComponentResult& result_component(const url::UrlPatternResult& result,
                                                       std::string_view name) {
  if (name == "protocol") return result.protocol;
  if (name == "username") return result.username;
  if (name == "password") return result.password;
  if (name == "hostname") return result.hostname;
  if (name == "port") return result.port;
  if (name == "pathname") return result.pathname;
  if (name == "search") return result.search;
  return result.hash;
}

url::UrlPatternOptions options_from(const json& object) {
  return url::UrlPatternOptions{object.value("ignoreCase", false)};
}

// The constructor overloads of the harness's `new URLPattern(...pattern)`. The two shapes that
// JavaScript rejects by overload resolution (an init with a base URL; options before a base
// URL) have no counterpart in the C++ interface, so they read as construction errors here.
std::optional<url::UrlPattern> construct(const json& args) {
  // Starting from an error means that an argument shape no branch below handles comes out as a
  // failed construction.
  std::expected<url::UrlPattern, url::PatternError> made =
      std::unexpected(url::PatternError{"no such overload"});
  if (args.empty()) {
    made = url::UrlPattern::create(url::UrlPatternInit{});
  } else if (args[0].is_object()) {
    if (args.size() == 1) {
      made = url::UrlPattern::create(init_from(args[0]));
    } else if (args[1].is_object()) {
      // An object followed by a string matches neither branch and keeps the initial error.
      made = url::UrlPattern::create(init_from(args[0]), options_from(args[1]));
    }
  } else {
    const std::string input = args[0].get<std::string>();
    if (args.size() == 1) {
      made = url::UrlPattern::create(input);
    } else if (args[1].is_string()) {
      const std::string base = args[1].get<std::string>();
      made = url::UrlPattern::create(
          input, base, args.size() > 2 ? options_from(args[2]) : url::UrlPatternOptions{});
    } else if (args.size() == 2) {
      // The size check leaves a string, an options object and a further argument with the initial
      // error.
      made = url::UrlPattern::create(input, std::nullopt, options_from(args[1]));
    }
  }
  // The error's text is dropped, since the test asks only whether construction succeeded.
  if (!made) return std::nullopt;
  return std::move(*made);
}

// What the harness expects of a component's pattern string when the case does not say.
std::string default_pattern_component(const json& entry, std::string_view component) {
  const json& args = entry["pattern"];
  std::optional<url::Url> base;
  if (!args.empty() && args[0].is_object() && args[0].contains("baseURL")) {
    // value() throws if the base does not parse. The test returns before reaching this function
    // when construction is expected to fail.
    base = url::parse(args[0]["baseURL"].get<std::string>()).value();
  } else if (args.size() > 1 && args[1].is_string()) {
    base = url::parse(args[1].get<std::string>()).value();
  }
  // For each component, the ones whose presence in an init stops it from inheriting from the base
  // URL. Given hostname and baseURL, protocol still comes from the base, while port reads "*"
  // because hostname is listed for it.
  static const std::map<std::string_view, std::vector<std::string_view>> kEarlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  const std::string key(component);
  const std::vector<std::string> exactly_empty =
      entry.value("exactly_empty_components", std::vector<std::string>{});
  // The rules are tried in order and the first that applies wins: listed as exactly empty, given
  // in the init, cut off by an earlier component, inherited from the base, and finally the
  // wildcard.
  if (std::find(exactly_empty.begin(), exactly_empty.end(), key) != exactly_empty.end()) {
    return "";
  }
  // A component given as an empty string does not count as given here and goes on to the rules
  // below.
  if (!args.empty() && args[0].is_object() && args[0].contains(key) &&
      !args[0][key].get<std::string>().empty()) {
    return args[0][key].get<std::string>();
  }
  if (!args.empty() && args[0].is_object()) {
    for (std::string_view earlier : kEarlier.at(component)) {
      if (args[0].contains(std::string(earlier))) return "*";
    }
  }
  // Username and password are not inherited from a base, so they fall to the wildcard.
  if (base && component != "username" && component != "password") {
    if (component == "protocol") return base->scheme;
    if (component == "hostname") return base->host_text();
    // A base without a stored port expects an empty port pattern, not "*": the port is then known
    // to be absent.
    if (component == "port") return base->port ? std::to_string(*base->port) : "";
    if (component == "pathname") return base->path_text();
    if (component == "search") return base->query.value_or("");
    return base->fragment.value_or("");
  }
  return "*";
}

using MatchResult = std::expected<std::optional<url::UrlPatternResult>, url::MatchError>;

// The parameter is an index into cases(), not the case itself.
class UrlPatternConformance : public testing::TestWithParam<std::size_t> {};

TEST_P(UrlPatternConformance, Case) {
  const json& entry = cases()[GetParam()];
  const json& args = entry["pattern"];
  SCOPED_TRACE("pattern " + args.dump() + " inputs " + entry.value("inputs", json::array()).dump());

  const std::optional<url::UrlPattern> pattern = construct(args);
  // This branch must return, because there is no pattern to dereference below.
  if (entry.value("expected_obj", json()) == "error") {
    EXPECT_FALSE(pattern.has_value()) << "construction should fail";
    return;
  }
  ASSERT_TRUE(pattern.has_value()) << "construction failed";

  const json expected_obj = entry.value("expected_obj", json::object());
  for (const char* component : kComponents) {
    const std::string expected = expected_obj.contains(component)
                                     ? expected_obj[component].get<std::string>()
                                     : default_pattern_component(entry, component);
    EXPECT_EQ(pattern_component(*pattern, component), expected) << "component " << component;
  }

  const json inputs = entry.value("inputs", json::array());
  const json& expected_match = entry["expected_match"];
  if (expected_match == "error") {
    // An init input with a separate base URL: the C++ interface offers no such call.
    ASSERT_TRUE(inputs.size() == 2 && inputs[0].is_object());
    return;
  }

  // Both placeholders are overwritten in every branch below. exec and test are called separately,
  // so each is checked against the data by itself.
  MatchResult exec_result = std::unexpected(url::MatchError{"no such overload"});
  std::expected<bool, url::MatchError> test_result = std::unexpected(url::MatchError{""});
  // A case without inputs is matched against an empty init, as if the caller had passed no
  // argument.
  if (inputs.empty()) {
    exec_result = pattern->exec(url::UrlPatternInit{});
    test_result = pattern->test(url::UrlPatternInit{});
  } else if (inputs[0].is_object()) {
    exec_result = pattern->exec(init_from(inputs[0]));
    test_result = pattern->test(init_from(inputs[0]));
  } else {
    const std::string input = inputs[0].get<std::string>();
    std::optional<std::string> base;
    if (inputs.size() > 1) base = inputs[1].get<std::string>();
    exec_result = pattern->exec(input, base);
    test_result = pattern->test(input, base);
  }
  // There are two layers: the outer expected tells whether the call failed, the inner optional
  // whether the input matched. No match is a successful call with an empty optional.
  ASSERT_TRUE(exec_result.has_value()) << exec_result.error().message;
  ASSERT_TRUE(test_result.has_value()) << test_result.error().message;
  EXPECT_EQ(*test_result, expected_match.is_object());
  if (!expected_match.is_object()) {
    EXPECT_FALSE(exec_result->has_value());
    return;
  }
  ASSERT_TRUE(exec_result->has_value());
  const url::UrlPatternResult& result = **exec_result;

  // When the data does not state the inputs, the result must echo those the case passed in, or a
  // single empty object if it passed none.
  const json expected_inputs = expected_match.contains("inputs")
                                   ? expected_match["inputs"]
                                   : (inputs.empty() ? json::array({json::object()}) : inputs);
  // This has to stop the test on a mismatch, since the loop indexes both lists with the same i.
  ASSERT_EQ(result.inputs.size(), expected_inputs.size());
  for (std::size_t i = 0; i < result.inputs.size(); ++i) {
    if (const auto* text = std::get_if<std::string>(&result.inputs[i])) {
      EXPECT_EQ(*text, expected_inputs[i].get<std::string>());
      continue;
    }
    const auto& init = std::get<url::UrlPatternInit>(result.inputs[i]);
    // A component the data leaves out must be nullopt in the echoed init, not an empty string. The
    // base URL is not among kComponents, so it is not compared.
    for (const char* component : kComponents) {
      const std::optional<std::string>& actual = field_of(init, component);
      if (expected_inputs[i].contains(component)) {
        EXPECT_EQ(actual, expected_inputs[i][component].get<std::string>()) << component;
      } else {
        EXPECT_FALSE(actual.has_value()) << component;
      }
    }
  }

  const std::vector<std::string> exactly_empty =
      entry.value("exactly_empty_components", std::vector<std::string>{});
  for (const char* component : kComponents) {
    url::UrlPatternComponentResult expected;
    if (expected_match.contains(component)) {
      const json& object = expected_match[component];
      expected.input = object["input"].get<std::string>();
      for (const auto& [name, value] : object["groups"].items()) {
        // A JSON null marks a group that took no part in the match, which is distinct from one
        // that matched the empty string.
        expected.groups.emplace_back(
            name, value.is_null() ? std::nullopt : std::optional(value.get<std::string>()));
      }
    } else if (std::find(exactly_empty.begin(), exactly_empty.end(), component) ==
               exactly_empty.end()) {
      // A component the data does not mention is taken to be a wildcard that matched empty input,
      // so it has one group "0" holding "". An exactly empty pattern has no wildcard and therefore
      // expects no groups.
      expected.groups.emplace_back("0", "");
    }
    // Groups compare as a record: the same names with the same values, in any order.
    auto actual = result_component(result, component);
    // The sort works on a copy, since result is const.
    std::sort(actual.groups.begin(), actual.groups.end());
    std::sort(expected.groups.begin(), expected.groups.end());
    EXPECT_EQ(actual.input, expected.input) << "input of " << component;
    EXPECT_EQ(actual.groups, expected.groups) << "groups of " << component;
  }
}

// The name carries the index, so case12 is cases()[12]; it is unique and uses only characters
// GoogleTest accepts in test names.
std::string case_name(const testing::TestParamInfo<std::size_t>& info) {
  return "case" + std::to_string(info.param);
}

// Range leaves out its end value, so the indexes run from 0 to size minus one.
INSTANTIATE_TEST_SUITE_P(Wpt, UrlPatternConformance, testing::Range<std::size_t>(0, cases().size()),
                         case_name);

// With no data the suite above has no cases that could fail, so this separate test turns missing
// data into a failure.
TEST(UrlPatternConformanceData, IsPresent) { ASSERT_GT(cases().size(), 0u) << QUILLET_WPT_DIR; }

}  // namespace
