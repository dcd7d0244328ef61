#include "src/script_quote.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

TEST(QuoteForScript, EscapesWhatCouldBreakOrHideInALiteral) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  using namespace std::string_literals;
  const std::vector<Case> cases{
      {"", R"("")"},
      {"plain ASCII ~ 'single' <b>", R"("plain ASCII ~ 'single' <b>")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\t\r\n", R"("\t\r\n")"},
      // NUL is written "\0" even before a digit, where a script reads a legacy octal escape.
      {"a\0"s
       "1",
       R"("a\01")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"x\u00a0y", R"("x\u{a0}y")"},              // no-break space (Zs)
      {"\u2028\u2029", R"("\u{2028}\u{2029}")"},  // line and paragraph separators
      {"\u200d\ufeff", R"("\u{200d}\u{feff}")"},  // format characters (Cf)
      {"e\u0301", R"("e\u{301}")"},               // combining acute accent (Grapheme_Extend)
      {"\U000e0001", R"("\u{e0001}")"},           // language tag (Cf)
      {"\ue000", R"("\u{e000}")"},                // private use (Co)
      {"\U0010ffff", R"("\u{10ffff}")"},          // unassigned (Cn)
      {"کویلت", R"("کویلت")"},
      {"\u00e9\u20ac\U0001f600", "\"\u00e9\u20ac\U0001f600\""},
      {"bad\xff", "\"bad\ufffd\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(quote_for_script(c.text), c.quoted);
  }
}

}  // namespace
}  // namespace quillet
