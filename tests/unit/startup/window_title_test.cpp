/*
 * Checks that the window title follows the user's locale: first from a locale name given directly,
 * then from the environment variables that supply it.
 */
#include "src/window_title.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace quillet {
namespace {

TEST(WindowTitle, PersianInAnyRegionGivesThePersianTitle) {
  struct Case {
    const char* locale;
    std::string_view title;
  };
  // The language part is matched whole and without regard to case: "FA_ir" is Persian, while
  // "far_XX" only begins with the same letters.
  const std::vector<Case> cases{
      {"fa", kTitlePersian},    {"fa_IR.UTF-8", kTitlePersian}, {"fa_AF@calendar", kTitlePersian},
      {"FA_ir", kTitlePersian}, {"en_US.UTF-8", kTitleEnglish}, {"far_XX", kTitleEnglish},
      {"ar_EG", kTitleEnglish}, {"C", kTitleEnglish},           {"", kTitleEnglish},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(window_title_for_locale(c.locale), c.title);
  }
}

// The first non-empty of LC_ALL, LC_MESSAGES and LANG decides.
TEST(WindowTitle, FollowsTheLocaleVariablesInPosixOrder) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    std::string_view title;
  };
  // An empty variable is passed over like an absent one, so two empty values leave the choice to
  // LANG. A non-empty one ends the search even if it is not Persian.
  const std::vector<Case> cases{
      {nullptr, nullptr, "fa_IR.UTF-8", kTitlePersian},
      {"", "", "fa_IR.UTF-8", kTitlePersian},
      {nullptr, "en_US.UTF-8", "fa_IR.UTF-8", kTitleEnglish},
      {"fa_IR", "en_US", "en_US", kTitlePersian},
      {"en_US", "fa_IR", "fa_IR", kTitleEnglish},
      {nullptr, nullptr, nullptr, kTitleEnglish},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-")
                 << " " << (c.lang ? c.lang : "-"));
    // Null removes the variable, which keeps "absent" apart from "empty". All three are handled
    // for every case, so nothing carries over from the one before.
    auto set = [](const char* name, const char* value) {
      if (value)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    };
    set("LC_ALL", c.lc_all);
    set("LC_MESSAGES", c.lc_messages);
    set("LANG", c.lang);
    EXPECT_EQ(window_title_for_ui_language(), c.title);
  }
}

}  // namespace
}  // namespace quillet
