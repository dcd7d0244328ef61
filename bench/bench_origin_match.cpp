// The cost of matching a page address against the capability's remote origin patterns, as
// admission does for every command call.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "quillet/build_settings.hpp"
#include "url/pattern/url_pattern.hpp"
#include "url/url.hpp"

namespace {

// Appends rather than "+" on temporaries, which g++ 12 at -O3 misreads as overlapping copies.
std::string join(std::string_view a, std::string_view b, std::string_view c = "") {
  std::string text(a);
  text += b;
  text += c;
  return text;
}

using quillet::settings::kMakerDomain;
using quillet::settings::kPanelHost;
using quillet::settings::kSecondMakerHost;

// Compiled as the capability compiles its origins: the constructor string, then an absent or
// empty search and hash and an absent, empty or "/" path made "*".
url::UrlPattern origin_pattern(const std::string& text) {
  url::UrlPatternInit init = url::parse_a_constructor_string(text).value();
  for (std::optional<std::string>* component : {&init.search, &init.hash}) {
    if (!*component || (*component)->empty()) component->emplace(1, '*');
  }
  if (!init.pathname || init.pathname->empty() || *init.pathname == "/") {
    init.pathname.emplace(1, '*');
  }
  init.base_url.reset();
  return url::UrlPattern::create(init).value();
}

const std::array<url::UrlPattern, 3>& remote_origins() {
  static const std::array<url::UrlPattern, 3> patterns = {
      origin_pattern(join("https://", kPanelHost)),
      origin_pattern(join("https://", kSecondMakerHost)),
      origin_pattern(join("https://*.", kMakerDomain)),
  };
  return patterns;
}

const url::Url& page(int which) {
  static const url::Url panel =
      url::parse(join("https://", kPanelHost, "/app/quillet?standalone=1&sv=1.0.0.4")).value();
  static const url::Url foreign =
      url::parse(join("https://attacker.example/", kMakerDomain, "/?x=1")).value();
  return which == 0 ? panel : foreign;
}

// One pattern against a parsed address, per pattern: the per-component fast paths.
void BM_OriginPattern(benchmark::State& state) {
  const url::UrlPattern& pattern = remote_origins()[static_cast<std::size_t>(state.range(0))];
  const url::Url& address = page(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    auto matched = pattern.test(address);
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK(BM_OriginPattern)->ArgsProduct({{0, 1, 2}, {0, 1}})->ArgNames({"pattern", "foreign"});

// All remote grants against one parsed address, as admission tests every grant.
void BM_AllRemoteOrigins(benchmark::State& state) {
  const url::Url& address = page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int admitted = 0;
    for (const url::UrlPattern& pattern : remote_origins()) {
      if (pattern.test(address).value_or(false)) ++admitted;
    }
    benchmark::DoNotOptimize(admitted);
  }
}
BENCHMARK(BM_AllRemoteOrigins)->Arg(0)->Arg(1)->ArgName("foreign");

// The same, with the address text parsed first.
void BM_ParseAndAllRemoteOrigins(benchmark::State& state) {
  const std::string address = url::serialize(page(0));
  for (auto _ : state) {
    int admitted = 0;
    const url::Url parsed = url::parse(address).value();
    for (const url::UrlPattern& pattern : remote_origins()) {
      if (pattern.test(parsed).value_or(false)) ++admitted;
    }
    benchmark::DoNotOptimize(admitted);
  }
}
BENCHMARK(BM_ParseAndAllRemoteOrigins);

// For scale: a hostname pattern that no plain comparison covers, so ICU runs it.
void BM_RegexHostname(benchmark::State& state) {
  static const url::UrlPattern pattern =
      url::UrlPattern::create(join("https://{*.}?", kMakerDomain, "/*")).value();
  const url::Url& address = page(0);
  for (auto _ : state) {
    auto matched = pattern.test(address);
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK(BM_RegexHostname);

}  // namespace

BENCHMARK_MAIN();
