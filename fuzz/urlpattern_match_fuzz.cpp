// Fuzz target: the input's first line is a pattern, the second an address to match, an optional
// third a base URL. Construction and matching must never crash or hang, test() must agree with
// exec(), and a component's plain-text fast path must agree with its regular expression.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "url/pattern/code_points.hpp"
#include "url/pattern/component.hpp"
#include "url/pattern/url_pattern.hpp"

namespace {

std::string_view next_line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

[[noreturn]] void fail(const char* what, std::string_view pattern, std::string_view input) {
  std::fprintf(stderr, "%s\n  pattern: %.*s\n  input: %.*s\n", what,
               static_cast<int>(pattern.size()), pattern.data(), static_cast<int>(input.size()),
               input.data());
  std::abort();
}

void check_pattern(const url::UrlPattern& pattern, std::string_view text, std::string_view input,
                   std::optional<std::string_view> base) {
  const auto tested = pattern.test(input, base);
  const auto executed = pattern.exec(input, base);
  if (tested && executed && *tested != executed->has_value()) {
    fail("test() and exec() disagree", text, input);
  }
  (void)pattern.has_regexp_groups();
}

// The same text as a component of each kind of options, both ways of matching. Inputs reach a
// component as well-formed UTF-8 (URL components, or USVStrings), so they are made so here.
void check_fast_path(std::string_view raw_text, std::string_view raw_input) {
  const std::string text = url::pattern::to_utf8(url::pattern::to_code_points(raw_text));
  const std::string input = url::pattern::to_utf8(url::pattern::to_code_points(raw_input));
  auto identity = [](std::string_view piece) -> std::expected<std::string, url::PatternError> {
    return std::string(piece);
  };
  for (url::pattern::Options options :
       {url::pattern::kDefaultOptions, url::pattern::kHostnameOptions,
        url::pattern::kPathnameOptions}) {
    auto component = url::pattern::compile_a_component(text, identity, options);
    if (!component) continue;
    const auto fast = component->exec(input);
    const auto slow = component->exec_regular_expression(input);
    if (fast && slow && *fast != *slow) fail("fast path and expression disagree", text, input);
    const auto tested = component->test(input);
    if (tested && fast && *tested != fast->has_value())
      fail("component test() differs", text, input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view text = next_line(rest);
  const std::string_view input = next_line(rest);
  std::optional<std::string_view> base;
  if (!rest.empty()) base = next_line(rest);

  if (auto pattern = url::UrlPattern::create(text)) check_pattern(*pattern, text, input, base);
  if (base) {
    if (auto pattern = url::UrlPattern::create(text, *base)) {
      check_pattern(*pattern, text, input, std::nullopt);
    }
  }
  // The same text as the constructor string of an init, as the capability compiles origins.
  if (auto init = url::parse_a_constructor_string(text)) {
    if (auto pattern = url::UrlPattern::create(*init, url::UrlPatternOptions{true})) {
      check_pattern(*pattern, text, input, base);
      (void)pattern->test(*init);
    }
  }
  check_fast_path(text, input);
  return 0;
}
