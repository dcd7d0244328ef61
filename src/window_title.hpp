// The main window's title in the user's UI language.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

inline constexpr std::string_view kTitleEnglish = "Quillet";
inline constexpr std::string_view kTitlePersian = "کویلت";

// "کویلت" when the UI language is Persian, any region; "Quillet" otherwise.
std::string window_title_for_ui_language();

// The same choice for a given locale name, e.g. "fa_IR.UTF-8".
std::string window_title_for_locale(std::string_view locale);

}  // namespace quillet
