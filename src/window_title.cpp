/*
 * Both functions share one choice: the UI-language form passes the current locale on, and only its
 * language part is compared.
 */
#include "src/window_title.hpp"

#include "platform/os/ui_language.hpp"

namespace quillet {

std::string window_title_for_locale(std::string_view locale) {
  return std::string(os::locale_language(locale) == "fa" ? kTitlePersian : kTitleEnglish);
}

std::string window_title_for_ui_language() { return window_title_for_locale(os::ui_locale()); }

}  // namespace quillet
