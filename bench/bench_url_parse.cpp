// URL parsing throughput: this library against libcurl's URL API and GLib's GUri, on the same
// absolute inputs (the conformance data's and a set of addresses the panel uses). Only ours
// follows the WHATWG URL Standard; the others are RFC 3986 parsers, timed for scale.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <glib.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "url/url.hpp"

namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

struct Case {
  std::string input;
  std::string base;  // empty: none
};

// Every input of urltestdata.json, with its base; ill-formed JSON gives no cases.
const std::vector<Case>& wpt_cases() {
  static const std::vector<Case> cases = [] {
    std::ifstream file(std::string(QUILLET_WPT_DIR) + "/urltestdata.json");
    std::stringstream text;
    text << file.rdbuf();
    const auto data = nlohmann::json::parse(text.str(), nullptr, false);
    std::vector<Case> out;
    if (!data.is_array()) return out;
    for (const auto& test : data) {
      if (!test.is_object()) continue;
      out.push_back(
          {test.at("input").get<std::string>(), test.value("base", nlohmann::json()).is_string()
                                                    ? test["base"].get<std::string>()
                                                    : std::string()});
    }
    return out;
  }();
  return cases;
}

// The inputs that name a scheme, so that every parser can take them without a base.
const std::vector<std::string>& wpt_absolute_inputs() {
  static const std::vector<std::string> inputs = [] {
    std::vector<std::string> out;
    for (const auto& c : wpt_cases()) {
      if (url::parse(c.input)) out.push_back(c.input);
    }
    return out;
  }();
  return inputs;
}

// Addresses of the kind the shell handles on every command call and navigation.
const std::vector<std::string>& panel_inputs() {
  static const std::vector<std::string> inputs = {
      "https://quillet.kelbo.example/",
      "https://quillet.kelbo.example/app/projects/4711/boards/23?view=kanban&sort=updated&filter="
      "assignee%3Ame%20status%3Aopen%20label%3A%22needs%20review%22&page=3&per_page=50#card-9912",
      "https://quillet.kelbo.example/signin/callback?code=4%2F0AfJohXm7qk3b9vQ2uR8sT1wZ6yL5nP0c"
      "&state=eyJhbGciOiJIUzI1NiJ9.eyJyZXR1cm4iOiIvYXBwIn0.k9Zt3q&scope=openid%20profile%20email",
      "https://www.kelbo.example/download/quillet-1.0.0-x86_64.AppImage",
      "https://bücher.example/katalog/straße?suche=müller&seite=2",
      "https://例え.テスト/パス?クエリ=値",
      "https://[2001:db8:85a3::8a2e:370:7334]:8443/api/v1/health",
      "http://[::1]:8080/dev/reload?token=abc",
      "https://user:secret@quillet.kelbo.example:8443/admin/",
      "http://127.0.0.1:49152/oauth/redirect?code=xyz&state=abc",
      "app://localhost/index.html",
      "https://quillet.kelbo.example/assets/js/app.3f9c2b1e.js",
      "https://quillet.kelbo.example/search?q=%E2%9C%93+done&lang=de-DE&tz=Europe%2FBerlin"
      "&from=2026-01-01T00%3A00%3A00Z&to=2026-12-31T23%3A59%3A59Z&fields=id,title,owner,updated",
      "wss://quillet.kelbo.example/socket/v2?session=8f14e45fceea167a5a36dedd4bea2543",
  };
  return inputs;
}

// The panel addresses without the internationalized hosts, which only this library converts
// (through ICU's UTS #46); libcurl and GLib keep such hosts as they are.
const std::vector<std::string>& panel_ascii_inputs() {
  static const std::vector<std::string> inputs = [] {
    std::vector<std::string> out;
    for (const auto& input : panel_inputs()) {
      const auto host_start = input.find("://") + 3;
      const auto host = input.substr(host_start, input.find('/', host_start) - host_start);
      bool ascii = true;
      for (char ch : host) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
      if (ascii) out.push_back(input);
    }
    return out;
  }();
  return inputs;
}

void report(benchmark::State& state, std::size_t per_iteration) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * per_iteration));
}

void parse_with_quillet(benchmark::State& state, const std::vector<std::string>& inputs) {
  for (auto _ : state) {
    for (const auto& input : inputs) {
      auto result = url::parse(input);
      benchmark::DoNotOptimize(result);
    }
  }
  report(state, inputs.size());
}

void parse_with_curl(benchmark::State& state, const std::vector<std::string>& inputs) {
  // One handle, as a caller that parses many addresses would keep it; CURLU_DEFAULT_SCHEME is
  // off, and any scheme is accepted as the WHATWG parser accepts it.
  std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
  for (auto _ : state) {
    for (const auto& input : inputs) {
      auto code =
          curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME);
      benchmark::DoNotOptimize(code);
    }
  }
  report(state, inputs.size());
}

void parse_with_guri(benchmark::State& state, const std::vector<std::string>& inputs) {
  for (auto _ : state) {
    for (const auto& input : inputs) {
      GUri* uri = g_uri_parse(input.c_str(), G_URI_FLAGS_NONE, nullptr);
      benchmark::DoNotOptimize(uri);
      if (uri != nullptr) g_uri_unref(uri);
    }
  }
  report(state, inputs.size());
}

void BM_Quillet_WptAbsolute(benchmark::State& state) {
  parse_with_quillet(state, wpt_absolute_inputs());
}
void BM_Curl_WptAbsolute(benchmark::State& state) { parse_with_curl(state, wpt_absolute_inputs()); }
void BM_GUri_WptAbsolute(benchmark::State& state) { parse_with_guri(state, wpt_absolute_inputs()); }
void BM_Quillet_Panel(benchmark::State& state) { parse_with_quillet(state, panel_inputs()); }
void BM_Curl_Panel(benchmark::State& state) { parse_with_curl(state, panel_inputs()); }
void BM_GUri_Panel(benchmark::State& state) { parse_with_guri(state, panel_inputs()); }
void BM_Quillet_PanelAsciiHosts(benchmark::State& state) {
  parse_with_quillet(state, panel_ascii_inputs());
}
void BM_Curl_PanelAsciiHosts(benchmark::State& state) {
  parse_with_curl(state, panel_ascii_inputs());
}
void BM_GUri_PanelAsciiHosts(benchmark::State& state) {
  parse_with_guri(state, panel_ascii_inputs());
}

// Every conformance input with its base, as the data gives it: only ours resolves against one.
void BM_Quillet_WptWithBase(benchmark::State& state) {
  std::vector<std::optional<url::Url>> bases;
  for (const auto& c : wpt_cases()) {
    bases.push_back(c.base.empty() ? std::nullopt : [&]() -> std::optional<url::Url> {
      auto base = url::parse(c.base);
      return base ? std::optional<url::Url>(std::move(*base)) : std::nullopt;
    }());
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < wpt_cases().size(); ++i) {
      auto result = url::parse(wpt_cases()[i].input, bases[i] ? &*bases[i] : nullptr);
      benchmark::DoNotOptimize(result);
    }
  }
  report(state, wpt_cases().size());
}

// Parse and serialize: what kelbo_open_app_window and the capability check do.
void BM_Quillet_PanelParseAndSerialize(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& input : panel_inputs()) {
      auto result = url::parse(input);
      if (result) {
        auto href = url::serialize(*result);
        benchmark::DoNotOptimize(href);
      }
    }
  }
  report(state, panel_inputs().size());
}

BENCHMARK(BM_Quillet_WptAbsolute);
BENCHMARK(BM_Curl_WptAbsolute);
BENCHMARK(BM_GUri_WptAbsolute);
BENCHMARK(BM_Quillet_Panel);
BENCHMARK(BM_Curl_Panel);
BENCHMARK(BM_GUri_Panel);
BENCHMARK(BM_Quillet_PanelAsciiHosts);
BENCHMARK(BM_Curl_PanelAsciiHosts);
BENCHMARK(BM_GUri_PanelAsciiHosts);
BENCHMARK(BM_Quillet_WptWithBase);
BENCHMARK(BM_Quillet_PanelParseAndSerialize);

}  // namespace

BENCHMARK_MAIN();
