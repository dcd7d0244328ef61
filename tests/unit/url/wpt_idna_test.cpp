// Host parsing against toascii.json and IdnaTestV2.json, through the URL parser as a page's
// `new URL("https://" + input + "/x")` takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "tests/unit/url/url_api.hpp"

namespace url {
namespace {

using nlohmann::json;

// Cases whose expected output follows Unicode 16 and 17, while Debian 12's ICU 72 implements
// Unicode 15.0: each holds a code point whose IDNA status changed after 15.0, and differs for
// that reason alone.
struct KnownDifference {
  std::string_view input;
  std::string_view reason;
};

constexpr std::string_view kGeorgian =
    "U+10A0..U+10C5 (Georgian capitals) map to small letters after Unicode 15.0, are disallowed "
    "in it";
constexpr std::string_view kU04C0 = "U+04C0 maps to U+04CF after Unicode 15.0, is disallowed in it";
constexpr std::string_view kU1E9E = "U+1E9E maps to U+00DF after Unicode 15.0, to \"ss\" in it";
constexpr std::string_view kHangul =
    "Hangul fillers are ignored after Unicode 15.0, are disallowed in it";
constexpr std::string_view kU2183 = "U+2183 maps to U+2184 after Unicode 15.0, is disallowed in it";
constexpr std::string_view kExtj = "CJK Extension J is assigned after Unicode 15.0";
constexpr std::string_view kCjk =
    "CJK compatibility ideographs U+2F868, U+2F874, U+2F91F, U+2F95F, U+2F9BF map after "
    "Unicode 15.0, are disallowed in it";
constexpr std::string_view kU2132 = "U+2132 maps to U+214E after Unicode 15.0, is disallowed in it";
constexpr std::string_view kKhmer =
    "U+17B4, U+17B5 are ignored after Unicode 15.0, disallowed in it";
constexpr std::string_view kIgnorable =
    "default ignorables U+180E, U+206A..U+206F, U+1D173..U+1D17A are ignored after Unicode "
    "15.0, are disallowed in it";

const KnownDifference kToAsciiUnicode15Differences[] = {
    // U+180E, U+206A..U+206F, U+1D173..U+1D17A, default ignorable: ignored after Unicode 15.0,
    // disallowed in it
    {"look\u180Eout.net", kIgnorable},
    {"look\u206Bout.net", kIgnorable},
    // U+04C0: mapped to U+04CF after Unicode 15.0, disallowed in it
    {"\u04C0.com", kU04C0},
    // CJK compatibility ideographs U+2F868, U+2F874, U+2F91F, U+2F95F, U+2F9BF: mapped after
    // Unicode 15.0, disallowed in it
    {"\U0002F868.com", kCjk},
    // U+2183: mapped to U+2184 after Unicode 15.0, disallowed in it
    {"\u2183.com", kU2183},
    // U+1E9E: mapped to U+00DF after Unicode 15.0, to "ss" in it
    {"\u1E9E.com", kU1E9E},
    {"\u1E9E.foo.com", kU1E9E},
};
const KnownDifference kIdnaTestV2Unicode15Differences[] = {
    // U+1E9E: mapped to U+00DF after Unicode 15.0, to "ss" in it
    {"FA\u1E9E.de", kU1E9E},
    {"FA\u1E9E.DE", kU1E9E},
    // CJK compatibility ideographs U+2F868, U+2F874, U+2F91F, U+2F95F, U+2F9BF: mapped after
    // Unicode 15.0, disallowed in it
    {"\uF951\U0002F868\U0002F874\U0002F91F\U0002F95F\U0002F9BF", kCjk},
    // U+10A0..U+10C5, Georgian capitals: mapped to small letters after Unicode 15.0, disallowed in
    // it
    {"=\u0338\u1899>\u0338.\u1109\u1169\u11BE-\u1874\u10A0", kGeorgian},
    {"\u2260\u1899\u226F.\uC1A3-\u1874\u10A0", kGeorgian},
    {"\U0001E925\U000E016E\uFF0E\u1844\u10AE", kGeorgian},
    {"\U0001E925\U000E016E.\u1844\u10AE", kGeorgian},
    {"\U0001E903\U000E016E.\u1844\u10AE", kGeorgian},
    {"\U0001E903.\u1844\u10AE", kGeorgian},
    {"\U0001E903\U000E016E\uFF0E\u1844\u10AE", kGeorgian},
    {"\U0001E925.\u1844\u10AE", kGeorgian},
    {"\u00DF\uFF61\U000102F3\u10AC\u0FB8", kGeorgian},
    {"\u00DF\u3002\U000102F3\u10AC\u0FB8", kGeorgian},
    {"SS\u3002\U000102F3\u10AC\u0FB8", kGeorgian},
    {"Ss\u3002\U000102F3\u10AC\u0FB8", kGeorgian},
    {"SS.\U000102F3\u10AC\u0FB8", kGeorgian},
    {"Ss.\U000102F3\u10AC\u0FB8", kGeorgian},
    {"SS\uFF61\U000102F3\u10AC\u0FB8", kGeorgian},
    {"Ss\uFF61\U000102F3\u10AC\u0FB8", kGeorgian},
    {"\u10BA\U000102F8\U000E0104\u3002\U0001D7DD\uD7F6\u103A", kGeorgian},
    {"\u10BA\U000102F8\U000E0104\u30025\uD7F6\u103A", kGeorgian},
    {"\u10BA\U000102F8.5\uD7F6\u103A", kGeorgian},
    {"\u3002\u3002\u10A3\u226F", kGeorgian},
    {"\u3002\u3002\u10A3>\u0338", kGeorgian},
    {"SS\uAAF6\u18A5.\u22B6\u10C1\u10B6", kGeorgian},
    {"Ss\uAAF6\u18A5.\u22B6\u10C1\u2D16", kGeorgian},
    {"\u10BA.\u03A3", kGeorgian},
    {"\u10BA.\u03C2", kGeorgian},
    {"\u10BA.\u03C3", kGeorgian},
    {"\u10A1\u755D.<\u0338", kGeorgian},
    {"\u10A1\u755D.\u226E", kGeorgian},
    {"\u03C2\u10C5\u3002\u075A", kGeorgian},
    {"\u03A3\u10C5\u3002\u075A", kGeorgian},
    {"\u03A3\u10C5.\u075A", kGeorgian},
    {"\U00010A57.\u10A9\u10B5", kGeorgian},
    {"\U00010A57.\u10A9\u2D15", kGeorgian},
    {"\u10B5\u3002\u06F0\u226E\u00DF\u0745", kGeorgian},
    {"\u10B5\u3002\u06F0<\u0338\u00DF\u0745", kGeorgian},
    {"\u10B5\u3002\u06F0\u226ESS\u0745", kGeorgian},
    {"\u10B5\u3002\u06F0<\u0338SS\u0745", kGeorgian},
    {"\u10B5\u3002\u06F0\u226ESs\u0745", kGeorgian},
    {"\u10B5\u3002\u06F0<\u0338Ss\u0745", kGeorgian},
    {"\u10B5.\u06F0<\u0338SS\u0745", kGeorgian},
    {"\u10B5.\u06F0\u226ESS\u0745", kGeorgian},
    {"\u10B5.\u06F0\u226ESs\u0745", kGeorgian},
    {"\u10B5.\u06F0<\u0338Ss\u0745", kGeorgian},
    {"\u10B6\u0366.", kGeorgian},
    {"\u08BB.\u10A3\U0001E012", kGeorgian},
    {"\u650C\uABED.\u1896-\u10B8", kGeorgian},
    {"\U0001F0B4\u10AB.\u226E", kGeorgian},
    {"\U0001F0B4\u10AB.<\u0338", kGeorgian},
    {"\u10C1\u10B16\u0318\u3002\u00DF\u1B03", kGeorgian},
    {"\u10C1\u10B16\u0318\u3002SS\u1B03", kGeorgian},
    {"\u10C1\u2D116\u0318\u3002Ss\u1B03", kGeorgian},
    {"\u10C1\u10B16\u0318.SS\u1B03", kGeorgian},
    {"\u10C1\u2D116\u0318.Ss\u1B03", kGeorgian},
    // U+2183: mapped to U+2184 after Unicode 15.0, disallowed in it
    {"\uA846\u3002\u2183\u0FB5\uB1AE-", kU2183},
    {"\uA846\u3002\u2183\u0FB5\u1102\u116A\u11C1-", kU2183},
    // U+2132: mapped to U+214E after Unicode 15.0, disallowed in it
    {"\u2132\u17D2.=\u0338", kU2132},
    {"\u2132\u17D2.\u2260", kU2132},
    // U+04C0: mapped to U+04CF after Unicode 15.0, disallowed in it
    {"\uA9D0\u04C0\u1BAA\u08F6\uFF0E\uB235", kU04C0},
    {"\uA9D0\u04C0\u1BAA\u08F6\uFF0E\u1102\u116F\u11BC", kU04C0},
    {"\uA9D0\u04C0\u1BAA\u08F6.\uB235", kU04C0},
    {"\uA9D0\u04C0\u1BAA\u08F6.\u1102\u116F\u11BC", kU04C0},
    // Hangul fillers: ignored after Unicode 15.0, disallowed in it
    {"\u06B9\uFF0E\u1873\u115F", kHangul},
    {"\u06B9.\u1873\u115F", kHangul},
    {"\U0001F57C\uFF0E\uFFA0", kHangul},
    {"\U0001F57C.\u1160", kHangul},
    // CJK Extension J: assigned after Unicode 15.0
    {"\U0003293120.\u97F3.\uA8661.", kExtj},
    {"\U00032B9A9\uA369\u17D3.ss", kExtj},
    {"\U00032B9A9\uA369\u17D3.SS", kExtj},
    // U+180E, U+206A..U+206F, U+1D173..U+1D17A, default ignorable: ignored after Unicode 15.0,
    // disallowed in it
    {"\U0001D175\u30029\U0001E008\u4B3A1.", kIgnorable},
    // U+17B4, U+17B5: ignored after Unicode 15.0, disallowed in it
    {"\u17B4.\uCB87-", kKhmer},
    {"\u17B4.\u110D\u1170\u11AE-", kKhmer},
};

// What differs from the case's expectation; empty when it holds.
std::string host_case_mismatch(const json& test) {
  const std::string input = test.at("input").get<std::string>();
  const auto result = parse("https://" + input + "/x");
  if (test.at("output").is_null()) {
    return result ? "parsed as " + serialize(*result) : "";
  }
  if (!result) return "failed: " + std::string(result.error().message);
  const std::string expected = test["output"].get<std::string>();
  if (testing::host(*result) != expected || result->host_text() != expected ||
      result->path_text() != "/x" || serialize(*result) != "https://" + expected + "/x") {
    return "parsed as " + serialize(*result) + ", expected host " + expected;
  }
  return "";
}

void run_host_cases(const char* file, std::span<const KnownDifference> known_differences) {
  const json data = testing::load_wpt(file);
  std::size_t cases = 0;
  std::size_t passed = 0;
  std::size_t known = 0;
  for (const auto& test : data) {
    if (!test.is_object()) continue;  // comments
    const std::string input = test.at("input").get<std::string>();
    // The empty string cannot be given as a host through the URL constructor.
    if (input.empty()) continue;
    ++cases;
    SCOPED_TRACE(::testing::Message() << file << " input " << test.at("input").dump());
    const std::string mismatch = host_case_mismatch(test);
    const auto listed = std::find_if(known_differences.begin(), known_differences.end(),
                                     [&](const KnownDifference& d) { return d.input == input; });
    if (listed != known_differences.end()) {
      ++known;
      EXPECT_NE(mismatch, "") << "listed as a known difference (" << listed->reason
                              << ") but passes: drop it from the list";
      continue;
    }
    EXPECT_EQ(mismatch, "");
    if (mismatch.empty()) ++passed;
  }
  ASSERT_GT(cases, 0u) << file << " is missing or empty";
  std::printf("%s: %zu of %zu cases pass, %zu known Unicode 15 differences\n", file, passed, cases,
              known);
  EXPECT_EQ(passed + known, cases);
}

TEST(WptIdna, ToAsciiCasesPassExceptUnicode15Differences) {
  run_host_cases("toascii.json", kToAsciiUnicode15Differences);
}

TEST(WptIdna, IdnaTestV2CasesPassExceptUnicode15Differences) {
  run_host_cases("IdnaTestV2.json", kIdnaTestV2Unicode15Differences);
}

}  // namespace
}  // namespace url
